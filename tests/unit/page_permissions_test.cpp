// Page permissions: which page requests pass, for which sender and which window.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/built_in_config.h"
#include "page/label_pattern.h"
#include "page/permissions.h"
#include "support/case_name.h"
#include "toolkit/backend.h"
#include "url/url.h"

namespace velmaris::page {
namespace {

constexpr std::string_view kGetCurrent = "plugin:deep-link|get_current";
const std::string kAcl = " not allowed by ACL";

// The production record, with the own-content origin fixed here so that the cases do not depend
// on how this build was configured.
app::BuiltInConfig config_for(bool development_build) {
  app::BuiltInConfig config = *app::build_built_in_config();
  config.front_end_address = *url::parse("https://app.velmaris.com/dashboard");
  config.development_address = *url::parse("http://localhost:3000/dashboard");
  config.development_build = development_build;
  return config;
}

// What the program's gate asks: the record's table and own-content origin.
std::expected<std::vector<GrantRow>, std::string> decide(const app::BuiltInConfig& config,
                                                         const toolkit::PageRequest& request) {
  return decide_page_request(app::own_content_address(config), config.page_permissions, request);
}

struct RequestCase {
  const char* name;
  bool development_build;
  std::string sender;
  std::string command;
  std::string window = "main";
  // Empty: the request proceeds; otherwise the refusal text.
  std::string refusal = {};
  std::size_t rows = 0;
};

void PrintTo(const RequestCase& c, std::ostream* os) { *os << c.name; }

class DecidePageRequest : public ::testing::TestWithParam<RequestCase> {};

TEST_P(DecidePageRequest, Decides) {
  const auto& c = GetParam();
  const auto config = config_for(c.development_build);
  const auto decision = decide(config, toolkit::PageRequest{
                                           .window_label = c.window,
                                           .webview_label = c.window,
                                           .origin_address = c.sender,
                                           .command = c.command,
                                           .args_json = "{}",
                                       });
  if (c.refusal.empty()) {
    ASSERT_TRUE(decision.has_value()) << decision.error();
    EXPECT_EQ(decision->size(), c.rows);
  } else {
    ASSERT_FALSE(decision.has_value());
    EXPECT_EQ(decision.error(), c.refusal);
  }
}

const std::string kOwn = "https://app.velmaris.com/dashboard";
const std::string kRefusedGetCurrent = "Command " + std::string(kGetCurrent) + kAcl;

INSTANTIATE_TEST_SUITE_P(
    Table, DecidePageRequest,
    ::testing::Values(
        RequestCase{"own_page", false, kOwn, std::string(kGetCurrent), "main", "", 1},
        RequestCase{"own_page_other_path", false, "https://app.velmaris.com/api/me?x=1#f",
                    std::string(kGetCurrent), "main", "", 1},
        RequestCase{"own_page_host_case_and_default_port", false,
                    "https://APP.Velmaris.com:443/settings", std::string(kGetCurrent), "main", "",
                    1},
        RequestCase{"other_host", false, "https://evil.example/dashboard", std::string(kGetCurrent),
                    "main", kRefusedGetCurrent},
        RequestCase{"subdomain", false, "https://x.app.velmaris.com/", std::string(kGetCurrent),
                    "main", kRefusedGetCurrent},
        RequestCase{"plain_http_on_front_end_host", false, "http://app.velmaris.com/dashboard",
                    std::string(kGetCurrent), "main", kRefusedGetCurrent},
        RequestCase{"other_port", false, "https://app.velmaris.com:8443/dashboard",
                    std::string(kGetCurrent), "main", kRefusedGetCurrent},
        RequestCase{"primary_origin_elsewhere", false, "https://staging.velmaris.com/dashboard",
                    std::string(kGetCurrent), "main", kRefusedGetCurrent},
        RequestCase{"sender_not_an_address", false, "", std::string(kGetCurrent), "main",
                    kRefusedGetCurrent},
        RequestCase{"opaque_sender", false, "about:blank", std::string(kGetCurrent), "main",
                    kRefusedGetCurrent},
        RequestCase{"other_window", false, kOwn, std::string(kGetCurrent), "settings",
                    kRefusedGetCurrent},
        RequestCase{"window_label_prefix_only", false, kOwn, std::string(kGetCurrent), "main2",
                    kRefusedGetCurrent},
        RequestCase{"other_deep_link_command", false, kOwn, "plugin:deep-link|register", "main",
                    "Command plugin:deep-link|register" + kAcl},
        RequestCase{"opener_command", false, kOwn, "plugin:opener|open_url", "main",
                    "Command plugin:opener|open_url" + kAcl},
        RequestCase{"event_command", false, kOwn, "plugin:event|listen", "main",
                    "Command plugin:event|listen" + kAcl},
        RequestCase{"application_command_own", false, kOwn, "save_settings", "main", "", 0},
        RequestCase{"application_command_remote", false, "https://evil.example/", "save_settings",
                    "main", "Command save_settings" + kAcl},
        RequestCase{"development_own", true, "http://localhost:3000/en/pricing",
                    std::string(kGetCurrent), "main", "", 1},
        RequestCase{"development_front_end_is_remote", true, kOwn, std::string(kGetCurrent), "main",
                    kRefusedGetCurrent},
        RequestCase{"development_other_port", true, "http://localhost:3001/dashboard",
                    std::string(kGetCurrent), "main", kRefusedGetCurrent}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PermissionTable, RowAppliesWhenEitherLabelMatches) {
  const PermissionTable table({
      GrantRow{"plugin:x|a", OriginKind::OwnContent, {"win-*"}, {}},
      GrantRow{"plugin:x|a", OriginKind::OwnContent, {}, {"view-?"}},
      GrantRow{"plugin:x|a", OriginKind::Remote, {"*"}, {"*"}},
      GrantRow{"plugin:x|b", OriginKind::OwnContent, {"*"}, {"*"}},
  });
  auto count = [&](std::string_view window, std::string_view webview) {
    return table.applicable_rows("plugin:x|a", OriginKind::OwnContent, window, webview).size();
  };
  EXPECT_EQ(count("win-1", "other"), 1u);
  EXPECT_EQ(count("other", "view-1"), 1u);
  EXPECT_EQ(count("win-2", "view-2"), 2u);
  EXPECT_EQ(count("main", "view-12"), 0u);
}

struct PatternCase {
  std::string pattern;
  std::string label;
  bool matches;
};

void PrintTo(const PatternCase& c, std::ostream* os) {
  *os << "pattern '" << c.pattern << "' on label '" << c.label << "'";
}

class LabelPattern : public ::testing::TestWithParam<PatternCase> {};

TEST_P(LabelPattern, Matches) {
  const auto& c = GetParam();
  EXPECT_EQ(matches_label_pattern(c.pattern, c.label), c.matches)
      << "pattern '" << c.pattern << "' label '" << c.label << "'";
}

INSTANTIATE_TEST_SUITE_P(
    Table, LabelPattern,
    ::testing::Values(PatternCase{"main", "main", true}, PatternCase{"main", "Main", false},
                      PatternCase{"main", "main2", false}, PatternCase{"main", "mai", false},
                      PatternCase{"", "", true}, PatternCase{"", "main", false},
                      PatternCase{"*", "", true}, PatternCase{"*", "anything", true},
                      PatternCase{"m*", "main", true}, PatternCase{"*n", "main", true},
                      PatternCase{"*x*", "main", false}, PatternCase{"a*b*c", "aXbYc", true},
                      PatternCase{"a*b*c", "aXbY", false}, PatternCase{"a*b", "abab", true},
                      PatternCase{"?ain", "main", true}, PatternCase{"?", "", false},
                      PatternCase{"?", "\xC3\xA9", true},  // one character, two bytes
                      PatternCase{"[mn]ain", "nain", true}, PatternCase{"[mn]ain", "rain", false},
                      PatternCase{"[!m]ain", "main", false}, PatternCase{"[^m]ain", "rain", true},
                      PatternCase{"[a-c]x", "bx", true}, PatternCase{"[a-c]x", "dx", false},
                      PatternCase{"[]]", "]", true}, PatternCase{"[a-]", "-", true},
                      PatternCase{"ma[", "ma[", true}, PatternCase{"ma[in", "main", false},
                      PatternCase{"*****a", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaab", false}),
    [](const auto& info) {
      return testing::case_name(info.param.pattern) + "_on_" + testing::case_name(info.param.label);
    });

}  // namespace
}  // namespace velmaris::page
