// Page-bridge messages as a page sends them, key and all, from own content in the main window,
// through the real path: limits, key check, permission decision, the plug-in and its argument
// handling. A message goes past a limit only with its refusal, the handler never sees such a
// message, nothing reaches the system, and every answer is one well-formed reply.
#include <nlohmann/json.hpp>

#include "bridge_app.h"
#include "toolkit/json_limits.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velmaris;
  auto& app = fuzz::BridgeApp::instance();
  const fuzz::ExactBuffer input(data, size);
  const std::string_view message = input.view();
  const auto exceeded = toolkit::exceeded_json_limit(message, toolkit::bridge_message_limits);

  app.handled = 0;
  const auto reply = app.bridge().handle(message, app.granted_sender(), app.handler());
  app.check_nothing_opened();
  if (exceeded && app.handled != 0) fuzz::invariant_broken("a message past a limit was handled");
  if (!reply) {
    if (app.handled != 0) fuzz::invariant_broken("a handled request went unanswered");
    return 0;
  }
  // The key may be written with escapes; without any, an answer needs it verbatim.
  if (message.find(fuzz::kBridgeKey) == std::string_view::npos &&
      message.find('\\') == std::string_view::npos) {
    fuzz::invariant_broken("answered without the key");
  }

  const auto answer = nlohmann::json::parse(*reply, nullptr, /*allow_exceptions=*/false);
  if (!answer.is_object() || !answer.contains("id") || !answer["id"].is_number_unsigned() ||
      !answer.contains("ok") || !answer["ok"].is_boolean()) {
    fuzz::invariant_broken("reply is not one reply object");
  }
  if (exceeded) {
    if (answer["ok"] || answer.value("error", "") != toolkit::limit_refusal(*exceeded)) {
      fuzz::invariant_broken("a message past a limit without its refusal");
    }
    return 0;
  }
  if (const auto refusal = fuzz::kind_refusal(message); !refusal.empty()) {
    if (app.handled != 0 || answer["ok"] || answer.value("error", "") != refusal) {
      fuzz::invariant_broken("a command or arguments of the wrong kind without their refusal");
    }
    return 0;
  }
  if (app.handled != 1) fuzz::invariant_broken("a request within the limits was not handled");
  if (answer["ok"] && answer.value("value", nlohmann::json()) !=
                          nlohmann::json::array({std::string(fuzz::kLaunchLink)})) {
    fuzz::invariant_broken("granted answer is not the current links");
  }
  return 0;
}
