// The app origin, the start address, the user agent and the main window's settings.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "app/built_in_config.h"
#include "support/case_name.h"
#include "support/fake_app.h"
#include "window/app_address.h"
#include "window/app_origin.h"
#include "window/main_window.h"
#include "window/user_agent.h"

namespace velmaris::window {
namespace {

struct OriginCase {
  const char* name;
  std::string primary;
  std::string fallback;
  std::optional<std::string> start_address;  // nullopt: neither text parses
};

void PrintTo(const OriginCase& c, std::ostream* out) {
  *out << '"' << c.primary << "\" then \"" << c.fallback << '"';
}

class StartAddressTest : public ::testing::TestWithParam<OriginCase> {};

TEST_P(StartAddressTest, ComesFromTheFirstTextThatParses) {
  const auto& c = GetParam();
  auto origin = resolve_app_origin(c.primary, c.fallback);
  if (!c.start_address) {
    ASSERT_FALSE(origin.has_value());
    EXPECT_EQ(origin.error().message, "valid fallback app url");
    return;
  }
  ASSERT_TRUE(origin.has_value()) << origin.error().message;
  EXPECT_EQ(app_address(*origin, start_path).href(), *c.start_address);
}

const std::string kFallback = "https://app.velmaris.com";

INSTANTIATE_TEST_SUITE_P(
    Table, StartAddressTest,
    ::testing::Values(
        // Surrounding spaces and control characters go; tabs and newlines inside too.
        OriginCase{"SurroundingSpaces", "  http://localhost:3000  ", kFallback,
                   "http://localhost:3000/dashboard"},
        OriginCase{"SurroundingControlCharacters", "\x01 http://localhost:3000\x1f", kFallback,
                   "http://localhost:3000/dashboard"},
        OriginCase{"TabAndNewlineInside", "http://local\thost:30\n00", kFallback,
                   "http://localhost:3000/dashboard"},
        // Path, query and fragment of the origin never reach the start address.
        OriginCase{"PathQueryAndFragmentDropped",
                   "https://staging.velmaris.com/app/home?lang=de#top", kFallback,
                   "https://staging.velmaris.com/dashboard"},
        // An explicit port stays; a default one is not written.
        OriginCase{"ExplicitPortKept", "https://staging.velmaris.com:8443", kFallback,
                   "https://staging.velmaris.com:8443/dashboard"},
        OriginCase{"DefaultPortDropped", "https://staging.velmaris.com:443/", kFallback,
                   "https://staging.velmaris.com/dashboard"},
        // User information is part of what the start address keeps.
        OriginCase{"UserInformationKept", "https://user:secret@staging.velmaris.com", kFallback,
                   "https://user:secret@staging.velmaris.com/dashboard"},
        // Host case and IDNA as the URL standard gives them.
        OriginCase{"LetterCase", "HTTPS://App.Velmaris.COM", kFallback,
                   "https://app.velmaris.com/dashboard"},
        // A primary text that does not parse falls back.
        OriginCase{"EmptyFallsBack", "", kFallback, "https://app.velmaris.com/dashboard"},
        OriginCase{"SpacesFallBack", "   ", kFallback, "https://app.velmaris.com/dashboard"},
        OriginCase{"NotAUrlFallsBack", "not a url", kFallback,
                   "https://app.velmaris.com/dashboard"},
        OriginCase{"SpaceInHostFallsBack", "http://exa mple.com", kFallback,
                   "https://app.velmaris.com/dashboard"},
        OriginCase{"UnclosedBracketFallsBack", "https://[::1", kFallback,
                   "https://app.velmaris.com/dashboard"},
        // Neither parses.
        OriginCase{"BothEmpty", "", "", std::nullopt},
        OriginCase{"NeitherParses", "not a url", "https://exa mple.com", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StartAddress, LeavesTheOriginItWasDerivedFromUnchanged) {
  auto origin = url::parse("https://app.velmaris.com/x?y=1#z");
  ASSERT_TRUE(origin.has_value());
  const url::Url before = *origin;
  static_cast<void>(app_address(*origin, start_path));
  EXPECT_EQ(*origin, before);
}

struct AgentCase {
  base::SemVer version;
  std::string suffix;
};

void PrintTo(const AgentCase& c, std::ostream* out) { *out << c.suffix; }

class UserAgentTest : public ::testing::TestWithParam<AgentCase> {};

TEST_P(UserAgentTest, IsTheFixedBaseThenTokenSlashVersion) {
  const auto& c = GetParam();
  const std::string agent = build_user_agent(c.version);
  EXPECT_EQ(agent, std::string(kBaseUserAgent) + " VelmarisDesktop/" + c.suffix);
}

INSTANTIATE_TEST_SUITE_P(
    Table, UserAgentTest,
    ::testing::Values(AgentCase{{1, 0, 0, {}, {}}, "1.0.0"},
                      AgentCase{{2, 1, 0, {"beta", "3"}, {"build", "7"}}, "2.1.0-beta.3+build.7"},
                      AgentCase{{0, 0, 1, {"rc"}, {}}, "0.0.1-rc"},
                      AgentCase{{10, 20, 30, {}, {"sha", "0a1b"}}, "10.20.30+sha.0a1b"}),
    [](const auto& info) { return testing::case_name(info.param.suffix); });

TEST(MainWindow, IsBuiltWithTheShellsSettings) {
  testing::FakeApp app;
  auto origin = url::parse("http://localhost:3000");
  ASSERT_TRUE(origin.has_value());
  const url::Url start = app_address(*origin, start_path);

  const auto config = app::build_built_in_config();
  ASSERT_TRUE(config.has_value());
  auto window = create_main_window(app.handle(), MainWindowSettings{
                                                     .start_address = start,
                                                     .app_origin = *origin,
                                                     .user_agent = "agent/1",
                                                     .icon = config->fallback_window_icon,
                                                     .open_externally = {},
                                                     .reveal_in_folder = {},
                                                     .download_places = {},
                                                     .build = BuildKind::release,
                                                     .zoom_file = {},
                                                     .on_first_page_shown = {},
                                                 });
  ASSERT_TRUE(window.has_value()) << window.error().message;
  ASSERT_EQ(app.built.size(), 1u);
  const toolkit::WindowOptions& options = app.built.front();
  EXPECT_EQ(options.label, "main");
  EXPECT_EQ(options.url, "http://localhost:3000/dashboard");
  EXPECT_EQ(options.title, "Velmaris");
  EXPECT_EQ(options.inner_size.width, 1440);
  EXPECT_EQ(options.inner_size.height, 900);
  ASSERT_TRUE(options.min_inner_size.has_value());
  EXPECT_EQ(options.min_inner_size->width, 1100);
  EXPECT_EQ(options.min_inner_size->height, 700);
  EXPECT_EQ(options.user_agent, "agent/1");
  ASSERT_TRUE(options.icon.has_value());
  EXPECT_EQ(options.icon->rgba, config->fallback_window_icon.rgba);
  EXPECT_TRUE(options.on_navigation) << "in place before the first load";
  EXPECT_EQ((*window)->label(), "main");
}

// The window's offers follow the build and the app origin it was made with.
TEST(MainWindow, CarriesTheOffersOfItsBuild) {
  auto origin = url::parse("http://localhost:3000");
  ASSERT_TRUE(origin.has_value());
  for (const BuildKind build : {BuildKind::development, BuildKind::release}) {
    testing::FakeApp app;
    auto window = create_main_window(
        app.handle(), MainWindowSettings{.start_address = app_address(*origin, start_path),
                                         .app_origin = *origin,
                                         .user_agent = {},
                                         .icon = {},
                                         .open_externally = {},
                                         .reveal_in_folder = {},
                                         .download_places = {},
                                         .build = build,
                                         .zoom_file = {},
                                         .on_first_page_shown = {}});
    ASSERT_TRUE(window.has_value()) << window.error().message;
    ASSERT_EQ(app.built.size(), 1u);
    const toolkit::WindowOptions& options = app.built.front();
    const bool development = build == BuildKind::development;
    EXPECT_EQ(options.developer_tools, development);
    ASSERT_TRUE(options.context_menu_filter);
    EXPECT_EQ(options.context_menu_filter(toolkit::MenuEntry::inspect), development);
    EXPECT_TRUE(options.context_menu_filter(toolkit::MenuEntry::copy_link));
    EXPECT_FALSE(options.context_menu_filter(toolkit::MenuEntry::open_link_in_new_window));
    ASSERT_TRUE(options.on_permission_request);
    EXPECT_TRUE(options.on_permission_request({.origin_address = "http://localhost:3000",
                                               .feature = toolkit::WebFeature::notifications}));
    EXPECT_FALSE(options.on_permission_request({.origin_address = "http://localhost:3001",
                                                .feature = toolkit::WebFeature::notifications}));
  }
}

TEST(WindowSizeLine, ShowsSuccessWithWidthThenHeightOrTheError) {
  EXPECT_EQ(window_size_line(toolkit::PhysicalSize{2160, 1350}), "window: ok 2160 1350");
  EXPECT_EQ(window_size_line(std::unexpected(Error{"no window handle"})),
            "window: error: no window handle");
}

}  // namespace
}  // namespace velmaris::window
