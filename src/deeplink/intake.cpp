#include "deeplink/intake.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "toolkit/input_limits.h"

namespace velmaris::deeplink {
namespace {

// Serialized URLs are ASCII, but `replace` keeps dump() from throwing whatever they hold.
std::string links_json(const std::vector<url::Url>& links) {
  auto array = nlohmann::json::array();
  for (const auto& link : links) array.push_back(std::string(link.href()));
  return array.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

DeepLinkPlugin::DeepLinkPlugin(ArgumentSource arguments, std::vector<std::string> schemes)
    : arguments_(std::move(arguments)), schemes_(std::move(schemes)) {}

Status DeepLinkPlugin::initialize(toolkit::AppHandle app) {
  if (arguments_) take_launch_links(app, arguments_());
  return {};
}

toolkit::PageReply DeepLinkPlugin::handle_command(toolkit::AppHandle app, std::string_view command,
                                                  std::string_view args_json) {
  if (command != "get_current") return Plugin::handle_command(app, command, args_json);
  const auto links = current_links();
  return links ? links_json(*links) : std::string("null");
}

void DeepLinkPlugin::take_launch_links(toolkit::AppHandle app,
                                       std::span<const std::string> arguments) {
  if (arguments.size() != 2) return;
  // No link the router acts on comes near this size; a longer argument is not parsed at all.
  if (arguments[1].size() > toolkit::max_link_bytes) return;
  auto link = url::parse(arguments[1]);
  if (!link) return;
  if (std::ranges::find(schemes_, link->scheme()) == schemes_.end()) return;
  std::vector<url::Url> links{*link};
  {
    std::lock_guard lock(mutex_);
    current_links_ = links;
  }
  // Raised outside the lock: listeners may read `current_links` in turn.
  app.emit(new_url_event, links_json(links));
}

std::optional<std::vector<url::Url>> DeepLinkPlugin::current_links() const {
  std::lock_guard lock(mutex_);
  return current_links_;
}

}  // namespace velmaris::deeplink
