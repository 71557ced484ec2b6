// The main window's navigation policy: the decision as a table, then its effects on a fake
// application with a recording opener and a fake main window.
#include "window/navigation_policy.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "support/fake_app.h"
#include "support/recording_opener.h"

namespace velmaris::window {
namespace {

const url::Url kAppOrigin = *url::parse("https://app.velmaris.com");
constexpr std::string_view kStart = "https://app.velmaris.com/dashboard";

enum class Outcome { Allow, Refuse, HandOn, LoadStart };

struct NavigationCase {
  const char* name;
  std::string address;
  Outcome outcome;
  std::string handed_on = {};  // for HandOn; empty: the address itself
};

NavigationDecision expected(const NavigationCase& c) {
  switch (c.outcome) {
    case Outcome::Allow:
      return {.allow = true, .open_externally = std::nullopt, .load_start_address = false};
    case Outcome::Refuse:
      return {};
    case Outcome::HandOn:
      return {.allow = false,
              .open_externally = c.handed_on.empty() ? c.address : c.handed_on,
              .load_start_address = false};
    case Outcome::LoadStart:
      return {.allow = false, .open_externally = std::nullopt, .load_start_address = true};
  }
  return {};
}

void PrintTo(const NavigationCase& c, std::ostream* os) { *os << c.name; }

class DecideNavigation : public ::testing::TestWithParam<NavigationCase> {};

TEST_P(DecideNavigation, Decides) {
  const auto& c = GetParam();
  const NavigationDecision decision = decide_navigation(c.address, kAppOrigin);
  const NavigationDecision want = expected(c);
  EXPECT_EQ(decision.allow, want.allow);
  EXPECT_EQ(decision.open_externally, want.open_externally);
  EXPECT_EQ(decision.load_start_address, want.load_start_address);
}

const std::string kSignIn = "https://app.velmaris.com/api/auth/google";

INSTANTIATE_TEST_SUITE_P(
    Table, DecideNavigation,
    ::testing::Values(
        // Same origin
        NavigationCase{"start_address", std::string(kStart), Outcome::Allow},
        NavigationCase{"explicit_default_port", "https://app.velmaris.com:443/courses",
                       Outcome::Allow},
        NavigationCase{"host_letter_case", "https://APP.Velmaris.COM/courses", Outcome::Allow},
        NavigationCase{"query_and_fragment", "https://app.velmaris.com/x?y=1#z", Outcome::Allow},
        NavigationCase{"handoff_target",
                       "https://app.velmaris.com/api/auth/desktop/handoff?code=ab", Outcome::Allow},
        // Other origins
        NavigationCase{"other_port", "https://app.velmaris.com:8443/courses", Outcome::HandOn},
        NavigationCase{"plain_http", "http://app.velmaris.com/courses", Outcome::HandOn},
        NavigationCase{"subdomain", "https://www.app.velmaris.com/", Outcome::HandOn},
        NavigationCase{"other_host_full_text", "https://example.com/a?b=c#frag", Outcome::HandOn},
        NavigationCase{"mailto", "mailto:support@velmaris.com?subject=Hi", Outcome::HandOn},
        NavigationCase{"tel", "tel:+4930123456", Outcome::HandOn},
        NavigationCase{"about_blank", "about:blank", Outcome::Refuse},
        NavigationCase{"data", "data:text/html,<p>hi</p>", Outcome::Refuse},
        NavigationCase{"blob", "blob:https://app.velmaris.com/0b7d6e2a-1", Outcome::Refuse},
        NavigationCase{"file", "file:///home/user/report.pdf", Outcome::Refuse},
        NavigationCase{"ftp", "ftp://example.com/file", Outcome::Refuse},
        NavigationCase{"javascript", "javascript:alert(1)", Outcome::Refuse},
        NavigationCase{"own_scheme", "velmaris://auth?code=ab", Outcome::Refuse},
        // Not parseable: refused, nothing handed on
        NavigationCase{"not_an_address", "not a url", Outcome::Refuse},
        NavigationCase{"empty", "", Outcome::Refuse},
        NavigationCase{"bad_host", "https://exa mple.com/", Outcome::Refuse},
        NavigationCase{"bad_port", "https://app.velmaris.com:99999/", Outcome::Refuse},
        // Sign-in path
        NavigationCase{"sign_in_next", kSignIn + "?next=%2Fdashboard", Outcome::HandOn,
                       kSignIn + "?next=%2Fdashboard&desktop=1"},
        NavigationCase{"sign_in_no_query", kSignIn, Outcome::HandOn, kSignIn + "?desktop=1"},
        NavigationCase{"sign_in_empty_query", kSignIn + "?", Outcome::HandOn,
                       kSignIn + "?desktop=1"},
        NavigationCase{"sign_in_desktop_0", kSignIn + "?desktop=0", Outcome::HandOn},
        NavigationCase{"sign_in_desktop_empty", kSignIn + "?a=1&desktop", Outcome::HandOn},
        NavigationCase{"sign_in_desktop_escaped", kSignIn + "?desk%74op=2", Outcome::HandOn},
        NavigationCase{"sign_in_desktop_other_case", kSignIn + "?Desktop=1", Outcome::HandOn,
                       kSignIn + "?Desktop=1&desktop=1"},
        NavigationCase{"sign_in_fragment_kept", kSignIn + "?a=b#top", Outcome::HandOn,
                       kSignIn + "?a=b&desktop=1#top"},
        NavigationCase{"sign_in_default_port", "https://app.velmaris.com:443/api/auth/google",
                       Outcome::HandOn, kSignIn + "?desktop=1"},
        NavigationCase{"sign_in_trailing_slash", kSignIn + "/", Outcome::Allow},
        NavigationCase{"sign_in_longer", kSignIn + "x", Outcome::Allow},
        NavigationCase{"sign_in_letter_case", "https://app.velmaris.com/API/auth/google",
                       Outcome::Allow},
        // Landing paths
        NavigationCase{"root_without_slash", "https://app.velmaris.com", Outcome::LoadStart},
        NavigationCase{"root", "https://app.velmaris.com/", Outcome::LoadStart},
        NavigationCase{"en", "https://app.velmaris.com/en", Outcome::LoadStart},
        NavigationCase{"fa", "https://app.velmaris.com/fa", Outcome::LoadStart},
        NavigationCase{"en_pricing", "https://app.velmaris.com/en/pricing", Outcome::LoadStart},
        NavigationCase{"fa_slash", "https://app.velmaris.com/fa/", Outcome::LoadStart},
        NavigationCase{"en_with_query", "https://app.velmaris.com/en?ref=x", Outcome::LoadStart},
        NavigationCase{"EN", "https://app.velmaris.com/EN", Outcome::Allow},
        NavigationCase{"english", "https://app.velmaris.com/english", Outcome::Allow},
        NavigationCase{"fr", "https://app.velmaris.com/fr", Outcome::Allow},
        NavigationCase{"dashboard", "https://app.velmaris.com/dashboard", Outcome::Allow}),
    [](const auto& info) { return std::string(info.param.name); });

// The effects, through the policy object the main window holds.
class NavigationPolicyEffects : public ::testing::Test {
 protected:
  bool navigate(std::string_view address) {
    return navigation_policy(
        app.handle(), kAppOrigin, *url::parse(kStart),
        [this](std::string_view text) { return opener.open_externally(text); })(address);
  }

  testing::FakeApp app;
  testing::RecordingOpener opener;
};

TEST_F(NavigationPolicyEffects, OtherOriginGoesToTheOpenerOnceAndStaysOut) {
  auto window = app.add_main_window();
  EXPECT_FALSE(navigate("https://example.com/a?b=c#d"));
  EXPECT_EQ(opener.opened, std::vector<std::string>{"https://example.com/a?b=c#d"});
  EXPECT_TRUE(window->requests.empty());
}

TEST_F(NavigationPolicyEffects, OpenerFailureStillRefuses) {
  opener.fail_calls = true;
  EXPECT_FALSE(navigate("mailto:a@b.c"));
  EXPECT_EQ(opener.opened.size(), 1u);
}

TEST_F(NavigationPolicyEffects, LandingPathLoadsTheStartAddressWithoutShowingTheWindow) {
  auto window = app.add_main_window();
  EXPECT_FALSE(navigate("https://app.velmaris.com/en/pricing"));
  EXPECT_EQ(window->requests,
            std::vector<std::string>{"navigate https://app.velmaris.com/dashboard"});
  EXPECT_TRUE(opener.opened.empty());
}

TEST_F(NavigationPolicyEffects, LandingPathWithoutAWindowOrWithAFailingOneIsStillRefused) {
  EXPECT_FALSE(navigate("https://app.velmaris.com/"));
  auto window = app.add_main_window();
  window->fail_requests = true;
  EXPECT_FALSE(navigate("https://app.velmaris.com/"));
  EXPECT_EQ(window->requests.size(), 1u);
}

TEST_F(NavigationPolicyEffects, AllowedNavigationTouchesNothing) {
  auto window = app.add_main_window();
  EXPECT_TRUE(navigate("https://app.velmaris.com/courses/1"));
  EXPECT_TRUE(window->requests.empty());
  EXPECT_TRUE(opener.opened.empty());
}

}  // namespace
}  // namespace velmaris::window
