#include "page/opener.h"

#include <nlohmann/json.hpp>

#include "page/link_click_script.h"

namespace velmaris::page {
namespace {

// Choosing the program that opens something would let a page start any program; the shell
// only ever uses the user's default handler.
constexpr std::string_view kWithRefused = "opening with a named program is not supported";

toolkit::PageReply invalid_arguments(std::string_view command) {
  return std::unexpected("invalid args for command " + std::string(command));
}

bool names_a_program(const nlohmann::json& args) {
  const auto with = args.find("with");
  return with != args.end() && !with->is_null();
}

}  // namespace

toolkit::PageReply OpenerPlugin::handle_command(toolkit::AppHandle, std::string_view command,
                                                std::string_view args_json) {
  const auto args = nlohmann::json::parse(args_json, nullptr, /*allow_exceptions=*/false);
  if (!args.is_object()) return invalid_arguments(command);

  auto done = [](const Status& status) -> toolkit::PageReply {
    if (!status) return std::unexpected(status.error().message);
    return "null";
  };

  if (command == "open_url" || command == "open_path") {
    const char* field = command == "open_url" ? "url" : "path";
    const auto target = args.find(field);
    if (target == args.end() || !target->is_string()) return invalid_arguments(command);
    if (names_a_program(args)) return std::unexpected(std::string(kWithRefused));
    return done(open_externally(target->get_ref<const std::string&>()));
  }
  if (command == "reveal_item_in_dir") {
    const auto paths = args.find("paths");
    if (paths == args.end() || !paths->is_array()) return invalid_arguments(command);
    for (const auto& item : *paths) {
      if (!item.is_string()) return invalid_arguments(command);
    }
    for (const auto& item : *paths) {
      const auto& text = item.get_ref<const std::string&>();
      auto status =
          reveal_in_folder(std::filesystem::path(std::u8string(text.begin(), text.end())));
      if (!status) return done(status);
    }
    return "null";
  }
  return std::unexpected("Command plugin:" + std::string(kOpenerServiceName) + "|" +
                         std::string(command) + " not found");
}

std::vector<std::string> OpenerPlugin::page_scripts() const {
  return {std::string(kLinkClickScript)};
}

}  // namespace velmaris::page
