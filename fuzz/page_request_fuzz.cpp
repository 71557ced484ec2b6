// Page-bridge requests with any window and web-view labels, sender address, command and
// arguments (pieces between NUL bytes), sent with the run's key so that every one passes the key
// check, through the real path: limits, permission decision, the plug-in and its argument
// handling. Only the one granted command from own content in the main window (and the bridge's
// own channel-data request) may proceed, and nothing reaches the system.
#include <nlohmann/json.hpp>

#include "bridge_app.h"
#include "toolkit/json_limits.h"
#include "url/url.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velmaris;
  auto& app = fuzz::BridgeApp::instance();
  const auto& config = app.config();
  const fuzz::ExactBuffer input(data, size);
  auto pieces = fuzz::split_at_nul(input.view());
  pieces.resize(5);
  const toolkit::BridgeSender sender{
      .window_label = pieces[0], .webview_label = pieces[1], .address = pieces[2]};
  // A command that is not UTF-8 reaches the shell repaired, as JSON.stringify would send it.
  const std::string command_json =
      nlohmann::json(pieces[3]).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  const auto command = nlohmann::json::parse(command_json).get<std::string>();
  const std::string& args = pieces[4].empty() ? std::string("{}") : pieces[4];
  const std::string message = R"({"key":")" + std::string(fuzz::kBridgeKey) +
                              R"(","id":7,"command":)" + command_json + R"(,"args":)" + args + "}";

  app.handled = 0;
  const auto reply = app.bridge().handle(message, sender, app.handler());
  app.check_nothing_opened();
  if (!reply) return 0;  // arguments that break the message, or name a member twice
  const auto answer = nlohmann::json::parse(*reply, nullptr, /*allow_exceptions=*/false);
  if (!answer.is_object() || answer.value("id", 0u) != 7u) fuzz::invariant_broken("reply id");
  if (const auto exceeded = toolkit::exceeded_json_limit(message, toolkit::bridge_message_limits)) {
    if (app.handled != 0 || answer.value("error", "") != toolkit::limit_refusal(*exceeded)) {
      fuzz::invariant_broken("past a limit without its refusal");
    }
    return 0;
  }
  if (const auto refusal = fuzz::kind_refusal(message); !refusal.empty()) {
    if (app.handled != 0 || answer.value("error", "") != refusal) {
      fuzz::invariant_broken("a command or arguments of the wrong kind without their refusal");
    }
    return 0;
  }
  if (app.handled != 1) fuzz::invariant_broken("a request within the limits was not handled");

  const url::Url& own =
      config.development_build ? config.development_address : config.front_end_address;
  const auto origin = url::parse(sender.address);
  const bool own_content = origin && url::same_origin(*origin, own);
  // Own content proceeds past the gate with an application command (which then is not found)
  // and with the one granted plug-in command; every page does with the channel-data request.
  const bool granted =
      own_content && command == "plugin:deep-link|get_current" && sender.window_label == "main";
  const bool passes_gate = granted || command == toolkit::kChannelDataCommand ||
                           (own_content && !command.starts_with("plugin:"));
  if (answer.value("ok", false)) {
    if (!granted) fuzz::invariant_broken("a command ran without its grant");
    return 0;
  }
  const std::string error = answer.value("error", "");
  if (error == "Command " + command + " not allowed by ACL") {
    if (passes_gate) fuzz::invariant_broken("refused although its grant applies");
  } else if (error == "Command " + command + " not found") {
    if (!passes_gate || granted) fuzz::invariant_broken("not found after the gate");
  } else {
    fuzz::invariant_broken("an answer that is neither a value nor a known refusal");
  }
  return 0;
}
