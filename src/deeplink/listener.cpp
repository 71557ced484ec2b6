#include "deeplink/listener.h"

#include <nlohmann/json.hpp>

#include "deeplink/router.h"
#include "toolkit/json_limits.h"

namespace velmaris::deeplink {

std::optional<std::vector<url::Url>> parse_new_url_payload(std::string_view json) {
  // Any part of the program may raise the event: a payload past the limits is dropped like a
  // malformed one, before the parser builds anything of it.
  if (toolkit::exceeded_json_limit(json, toolkit::deep_link_payload_limits)) return std::nullopt;
  // Without exceptions: a malformed payload is a discarded value, not a throw.
  const auto document = nlohmann::json::parse(json, nullptr, /*allow_exceptions=*/false);
  if (document.is_discarded() || !document.is_array()) return std::nullopt;
  std::vector<url::Url> links;
  links.reserve(document.size());
  for (const auto& element : document) {
    if (!element.is_string()) return std::nullopt;
    auto link = url::parse(element.get_ref<const std::string&>());
    if (!link) return std::nullopt;
    links.push_back(std::move(*link));
  }
  return links;
}

toolkit::EventCallback make_deep_link_listener(toolkit::AppHandle app, url::Url app_origin) {
  return [app, app_origin = std::move(app_origin)](std::string_view payload) {
    if (const auto links = parse_new_url_payload(payload)) {
      route_deep_links(app, app_origin, *links);
    }
  };
}

}  // namespace velmaris::deeplink
