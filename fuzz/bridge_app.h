// The real page-request path for the bridge's fuzz targets: an application object with this
// program's configuration and permission table, the deep-link service holding one launch link,
// and an opener that records instead of handing anything to the system. No run loop and no
// windows: a page request needs neither.
#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/built_in_config.h"
#include "app/page_gate.h"
#include "deeplink/intake.h"
#include "fuzz_input.h"
#include "page/opener.h"
#include "support/recording_opener.h"
#include "toolkit/application.h"
#include "toolkit/bridge.h"

namespace velmaris::fuzz {

inline constexpr std::string_view kBridgeKey =
    "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
inline constexpr std::string_view kLaunchLink = "velmaris://auth?code=ab";

// The refusal a message within the limits gets before any handler sees it, from its command's
// and arguments' kinds alone; empty when they are a command's. The message is a JSON object.
inline std::string_view kind_refusal(std::string_view message) {
  const auto json = nlohmann::json::parse(message, nullptr, /*allow_exceptions=*/false);
  if (!json.contains("command") || !json["command"].is_string()) return toolkit::kCommandNotText;
  if (json.contains("args") && !json["args"].is_object()) return toolkit::kArgsNotObject;
  return {};
}

class BridgeApp {
 public:
  static BridgeApp& instance() {
    static BridgeApp app;
    return app;
  }

  [[nodiscard]] const toolkit::PageBridge& bridge() const { return bridge_; }
  [[nodiscard]] const app::BuiltInConfig& config() const { return *config_; }
  // The sender that the one grant row lets through: own content in the main window.
  [[nodiscard]] toolkit::BridgeSender granted_sender() const {
    const auto& own =
        config().development_build ? config().development_address : config().front_end_address;
    return {.window_label = "main", .webview_label = "main", .address = std::string(own.href())};
  }
  // The application's own handler; counts what reaches it.
  [[nodiscard]] toolkit::PageRequestHandler handler() {
    return [this](const toolkit::PageRequest& request) {
      ++handled;
      return app_->handle_page_request(request);
    };
  }
  // Nothing the permission table grants may reach the system.
  void check_nothing_opened() const {
    if (!opener_->opened.empty() || !opener_->revealed.empty()) {
      invariant_broken("the opener handed something to the system");
    }
  }

  std::size_t handled = 0;

 private:
  class NoBackend final : public toolkit::Backend {
   public:
    Result<std::shared_ptr<toolkit::Window>> create_window(toolkit::WindowOptions,
                                                           toolkit::PageRequestHandler) override {
      return fail("no windows in a fuzz target");
    }
    void run(std::function<void()>) override {}
    void shut_down() override {}
  };

  BridgeApp()
      : config_(std::make_shared<const app::BuiltInConfig>(*app::build_built_in_config())),
        bridge_(toolkit::PageBridge::with_key(std::string(kBridgeKey))) {
    auto opener = std::make_unique<testing::RecordingOpener>();
    opener_ = opener.get();
    auto built =
        toolkit::Application::Builder()
            .plugin(std::string(page::kOpenerServiceName), std::move(opener))
            .plugin(
                std::string(deeplink::plugin_name),
                std::make_unique<deeplink::DeepLinkPlugin>(
                    [] {
                      return std::vector<std::string>{"/opt/velmaris", std::string(kLaunchLink)};
                    },
                    config_->deep_link_schemes))
            .build(app::app_identity(*config_), app::page_request_gate(config_),
                   [](const toolkit::AppIdentity&) -> Result<std::unique_ptr<toolkit::Backend>> {
                     return std::make_unique<NoBackend>();
                   });
    if (!built) invariant_broken("the application does not build");
    app_ = std::move(*built);
  }

  std::shared_ptr<const app::BuiltInConfig> config_;
  toolkit::PageBridge bridge_;
  std::unique_ptr<toolkit::Application> app_;
  testing::RecordingOpener* opener_ = nullptr;
};

}  // namespace velmaris::fuzz
