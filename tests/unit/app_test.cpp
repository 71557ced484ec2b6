// Start-up: the configuration record, Semantic Versioning, and the application object's
// promises to start-up (services in order, the engine after them, one set-up, exit
// notification, status 0).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/app_icon.h"
#include "app/build_settings.h"
#include "app/built_in_config.h"
#include "app/page_gate.h"
#include "app/take_handoff.h"
#include "base/semver.h"
#include "deeplink/intake.h"
#include "instance/guard.h"
#include "page/opener.h"
#include "support/fake_app.h"
#include "toolkit/application.h"
#include "toolkit/bridge.h"
#include "window/app_origin.h"
#include "window/user_agent.h"

namespace velmaris::app {
namespace {

// The one test that pins what the record fixes; the modules' own tests take their values from
// the record instead of restating them.
TEST(BuiltInConfig, PinsTheValuesTheShellFixes) {
  auto built = build_built_in_config();
  ASSERT_TRUE(built.has_value()) << built.error().message;
  const BuiltInConfig& config = *built;
  EXPECT_EQ(config.product_name, "Velmaris");
  EXPECT_EQ(config.version, "1.0.0");
  EXPECT_EQ(config.identifier, "com.velmaris.desktop");
  EXPECT_EQ(config.package_name, "velmaris-desktop");
  EXPECT_EQ(config.package_description, "Velmaris desktop shell");
  EXPECT_EQ(config.package_authors, "Velmaris");
  EXPECT_EQ(config.package_version, (base::SemVer{1, 0, 0, {}, {}}));
  // The web application keys on this text.
  EXPECT_EQ(window::build_user_agent(config.package_version),
            "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
            "Chrome/124.0.0.0 Safari/537.36 Edg/124.0.0.0 VelmarisDesktop/1.0.0");

  EXPECT_EQ(config.development_address.href(), url::parse(development_address_text())->href());
  // The front end is the fallback app origin's, at "/dashboard".
  auto fallback = url::parse(window::fallback_app_origin());
  ASSERT_TRUE(fallback.has_value());
  EXPECT_EQ(config.front_end_address.origin(), fallback->origin());
  EXPECT_EQ(config.front_end_address.pathname(), "/dashboard");
  EXPECT_EQ(config.front_end_address.search(), "");
  EXPECT_EQ(config.development_build, is_development_build());

  EXPECT_TRUE(config.startup_windows.empty());
  EXPECT_EQ(config.webview_runtime, WebviewRuntime::SystemInstalled);
  EXPECT_EQ(config.fallback_window_icon.width, 32u);
  EXPECT_EQ(config.fallback_window_icon.height, 32u);
  ASSERT_EQ(config.fallback_window_icon.rgba.size(), 4096u);
  const auto icon = app_icon_32_rgba();
  EXPECT_TRUE(std::equal(icon.begin(), icon.end(), config.fallback_window_icon.rgba.begin()));
  EXPECT_EQ(config.deep_link_schemes, std::vector<std::string>{"velmaris"});
  EXPECT_TRUE(config.embedded_content.empty());
  // One grant: the deep-link service's "get_current" for own content in the main window.
  constexpr std::string_view get_current = "plugin:deep-link|get_current";
  const auto rows = config.page_permissions.applicable_rows(
      get_current, page::OriginKind::OwnContent, "main", "");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0],
            (page::GrantRow{std::string(get_current), page::OriginKind::OwnContent, {"main"}, {}}));
  EXPECT_TRUE(
      config.page_permissions.applicable_rows(get_current, page::OriginKind::Remote, "main", "main")
          .empty());
  EXPECT_EQ(
      config.packaging_icons,
      (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                                "icons/icon.icns", "icons/icon.ico"}));
}

TEST(BuiltInConfig, IsTheSameRecordEveryTime) {
  auto first = build_built_in_config();
  auto second = build_built_in_config();
  ASSERT_TRUE(first.has_value() && second.has_value());
  EXPECT_EQ(first->front_end_address, second->front_end_address);
  EXPECT_EQ(first->development_address, second->development_address);
  EXPECT_EQ(first->fallback_window_icon.rgba, second->fallback_window_icon.rgba);
  EXPECT_EQ(first->package_version, second->package_version);
}

const auto config = std::make_shared<const BuiltInConfig>(*build_built_in_config());

// The application object on a stand-in backend whose loop reports "ready" three times, as a
// loop that keeps running would keep handling events. It says on standard error when its engine
// is started.
class ReadyThriceBackend final : public toolkit::Backend {
 public:
  void start_engine(const toolkit::EngineSettings& settings) override {
    std::fprintf(stderr, "engine%s\n", settings.developer_tools ? " with developer tools" : "");
  }
  Result<std::shared_ptr<toolkit::Window>> create_window(toolkit::WindowOptions options,
                                                         toolkit::PageRequestHandler) override {
    return std::make_shared<testing::FakeWindow>(options.label);
  }
  void run(std::function<void()> on_ready) override {
    for (int i = 0; i < 3; ++i) on_ready();
  }
  void shut_down() override {}
};

Result<std::unique_ptr<toolkit::Backend>> ready_thrice(const toolkit::AppIdentity&) {
  return std::make_unique<ReadyThriceBackend>();
}

// Says on standard error when it is initialised and told of the exit.
class LoudService final : public toolkit::Plugin {
 public:
  explicit LoudService(std::string name, bool fail = false) : name_(std::move(name)), fail_(fail) {}
  Status initialize(toolkit::AppHandle) override {
    std::fprintf(stderr, "init %s\n", name_.c_str());
    if (fail_) return velmaris::fail(name_ + " refused");
    return {};
  }
  void on_exit() override { std::fprintf(stderr, "exit %s\n", name_.c_str()); }

 private:
  std::string name_;
  bool fail_;
};

toolkit::Application::Builder builder_with_services(std::string_view failing = "") {
  toolkit::Application::Builder builder;
  // The names the program registers its services under.
  for (const std::string_view name :
       {instance::plugin_name, page::kOpenerServiceName, deeplink::plugin_name}) {
    builder.plugin(std::string(name),
                   std::make_unique<LoudService>(std::string(name), name == failing));
  }
  return builder;
}

// Standard error in text mode on Windows writes "\r\n" line ends.
std::string without_carriage_returns(std::string text) {
  std::erase(text, '\r');
  return text;
}

::testing::Matcher<const std::string&> says(std::string lines) {
  return ::testing::ResultOf(without_carriage_returns, ::testing::StrEq(std::move(lines)));
}

TEST(ApplicationDeathTest, RunsSetUpOnceThenNotifiesServicesAndExitsWith0) {
  EXPECT_EXIT(
      {
        auto builder = builder_with_services();
        builder.setup([](toolkit::AppHandle) -> Status {
          std::fprintf(stderr, "set-up\n");
          return {};
        });
        builder.engine({.developer_tools = true});
        auto app = builder.build(app_identity(*config), page_request_gate(config), ready_thrice);
        if (!app) std::abort();
        (*app)->run();
      },
      ::testing::ExitedWithCode(0),
      says("init single-instance\ninit opener\ninit deep-link\nengine with developer tools\n"
           "set-up\nexit single-instance\nexit opener\nexit deep-link\n"));
}

TEST(ApplicationDeathTest, FailedSetUpStopsWithItsErrorAndNoExitNotification) {
  EXPECT_EXIT(
      {
        auto builder = builder_with_services();
        builder.setup([](toolkit::AppHandle) -> Status { return fail("no window for you"); });
        auto app = builder.build(app_identity(*config), page_request_gate(config), ready_thrice);
        if (!app) std::abort();
        (*app)->run();
      },
      ::testing::ExitedWithCode(1),
      says("init single-instance\ninit opener\ninit deep-link\nengine\n"
           "Failed to setup app: no window for you\n"));
}

// Nor does the engine start: its line would follow the services'.
TEST(Application, ServiceThatFailsToInitialiseFailsTheBuildBeforeTheServicesAfterIt) {
  ::testing::internal::CaptureStderr();
  auto app = builder_with_services("opener").build(app_identity(*config), page_request_gate(config),
                                                   ready_thrice);
  const std::string said = without_carriage_returns(::testing::internal::GetCapturedStderr());
  ASSERT_FALSE(app.has_value());
  EXPECT_EQ(app.error().message, "opener refused");
  EXPECT_EQ(said, "init single-instance\ninit opener\n");
}

// The bridge's own channel-data request needs no grant and ends as "not found"; every other
// request passes the gate before any plug-in sees it.
TEST(Application, AnswersTheBridgesOwnRequestAndGatesTheRest) {
  toolkit::Application::Builder builder;
  auto app = builder.build(
      app_identity(*config),
      [](const toolkit::PageRequest& request) -> std::expected<void, std::string> {
        return std::unexpected("refused " + request.command);
      },
      ready_thrice);
  ASSERT_TRUE(app.has_value()) << app.error().message;
  const auto ask = [&](std::string command) {
    return (*app)->handle_page_request(
        toolkit::PageRequest{.window_label = "main",
                             .webview_label = "main",
                             .origin_address = "https://evil.example/",
                             .command = std::move(command),
                             .args_json = "{}"});
  };
  EXPECT_EQ(ask(std::string(toolkit::kChannelDataCommand)),
            std::unexpected("Command " + std::string(toolkit::kChannelDataCommand) + " not found"));
  EXPECT_EQ(ask("plugin:deep-link|get_current"),
            std::unexpected(std::string("refused plugin:deep-link|get_current")));
}

TEST(Application, CannotBeBuiltWithoutAPageRequestGate) {
  toolkit::Application::Builder builder;
  EXPECT_FALSE(builder.build(app_identity(*config), nullptr, ready_thrice).has_value());
}

// The first copy's side of a hand-off: the link goes to the deep-link service, which announces
// it, and the main window is asked to take the focus.
class TakeHandoff : public ::testing::Test {
 protected:
  testing::FakeApp app;
  deeplink::DeepLinkPlugin intake{nullptr, config->deep_link_schemes};
};

TEST_F(TakeHandoff, RoutesTheLinkThenFocusesTheMainWindow) {
  auto window = app.add_main_window();
  app.listen(std::string(deeplink::new_url_event),
             [&](std::string_view) { window->requests.push_back("event"); });
  take_handoff(app.handle(), intake, {"/opt/v", "velmaris://auth?code=ab"});
  EXPECT_EQ(window->requests, (std::vector<std::string>{"event", "set_focus"}));
  EXPECT_TRUE(intake.current_links());
}

TEST_F(TakeHandoff, WithoutLinkOnlyFocusesAndIgnoresFailure) {
  auto window = app.add_main_window();
  window->fail_requests = true;
  take_handoff(app.handle(), intake, {"/opt/v"});
  EXPECT_EQ(window->requests, std::vector<std::string>{"set_focus"});
  EXPECT_FALSE(intake.current_links());
}

TEST_F(TakeHandoff, WithoutWindowNothingBreaks) {
  take_handoff(app.handle(), intake, {"/opt/v", "velmaris://auth?code=ab"});
  EXPECT_TRUE(intake.current_links());
}

}  // namespace
}  // namespace velmaris::app
