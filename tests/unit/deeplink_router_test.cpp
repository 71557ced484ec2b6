#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "deeplink/router.h"
#include "support/case_name.h"
#include "support/fake_app.h"

namespace velmaris::deeplink {
namespace {

using testing::FakeApp;

url::Url parsed(std::string_view text) {
  auto url = url::parse(text);
  EXPECT_TRUE(url) << text;
  return *url;
}

std::vector<std::string> loads_of(std::string_view address) {
  return {"unminimize", "show", "set_focus", "navigate " + std::string(address)};
}

struct RouteCase {
  std::string link;
  std::string loaded;  // empty: ignored, no window request at all
};

void PrintTo(const RouteCase& c, std::ostream* os) { *os << c.link; }

class RouterTable : public ::testing::TestWithParam<RouteCase> {};

TEST_P(RouterTable, LoadsTheTargetOrNothing) {
  FakeApp app;
  auto window = app.add_main_window();
  const url::Url links[] = {parsed(GetParam().link)};
  route_deep_links(app.handle(), parsed("http://localhost:3000"), links);
  if (GetParam().loaded.empty()) {
    EXPECT_TRUE(window->requests.empty());
  } else {
    EXPECT_EQ(window->requests, loads_of("http://localhost:3000" + GetParam().loaded));
  }
}

const std::string hex128(128, 'a');
const std::string order64 = std::string(63, 'Z') + "_";
constexpr std::string_view handoff = "/api/auth/desktop/handoff?code=";
constexpr std::string_view shop = "/dashboard/shop/return?order=";

INSTANTIATE_TEST_SUITE_P(
    Links, RouterTable,
    ::testing::Values(
        RouteCase{"velmaris://auth?code=0a1B", std::string(handoff) + "0a1B"},
        RouteCase{"velmaris:auth?code=ab", std::string(handoff) + "ab"},
        RouteCase{"velmaris:///auth?code=ab", std::string(handoff) + "ab"},
        RouteCase{"velmaris://auth/?code=ab", std::string(handoff) + "ab"},
        RouteCase{"velmaris://auth//?code=ab", std::string(handoff) + "ab"},
        RouteCase{"velmaris://auth/x?code=ab", ""},
        RouteCase{"VELMARIS://auth?code=ab", std::string(handoff) + "ab"},
        RouteCase{"velmaris://Auth?code=ab", ""}, RouteCase{"velmaris://AUTH?code=ab", ""},
        RouteCase{"velmaris://auth?code=" + hex128, std::string(handoff) + hex128},
        RouteCase{"velmaris://auth?code=" + hex128 + "a", ""},
        RouteCase{"velmaris://auth?code=", ""}, RouteCase{"velmaris://auth?code", ""},
        RouteCase{"velmaris://auth", ""}, RouteCase{"velmaris://auth?code=abg", ""},
        RouteCase{"velmaris://auth?code=zz&code=ab", ""}, RouteCase{"velmaris://auth?Code=ab", ""},
        RouteCase{"velmaris://auth?code=%41%42", std::string(handoff) + "AB"},
        RouteCase{"velmaris://auth?code=a+b", ""}, RouteCase{"velmaris://auth?code=%C3%A9", ""},
        RouteCase{"velmaris://auth?x=1&code=ab#f", std::string(handoff) + "ab"},
        RouteCase{"velmaris://shop/return?order=A_b-9", std::string(shop) + "A_b-9"},
        RouteCase{"velmaris://shop/return/?order=x", std::string(shop) + "x"},
        RouteCase{"velmaris://shop//return?order=x", std::string(shop) + "x"},
        RouteCase{"velmaris:shop/return?order=x", std::string(shop) + "x"},
        RouteCase{"velmaris:///shop/return?order=x", std::string(shop) + "x"},
        RouteCase{"velmaris://shop?order=x", ""}, RouteCase{"velmaris://shop/return?code=ab", ""},
        RouteCase{"velmaris://auth?order=x", ""},
        RouteCase{"velmaris://shop/return?order=" + order64, std::string(shop) + order64},
        RouteCase{"velmaris://shop/return?order=" + order64 + "a", ""},
        RouteCase{"velmaris://shop/return?order=a.b", ""},
        RouteCase{"velmaris://shop/return?order=a~b", ""}, RouteCase{"velmaris://other", ""},
        RouteCase{"velmarisx://auth?code=ab", ""}, RouteCase{"https://auth?code=ab", ""}),
    [](const auto& info) { return testing::case_name(info.param.link); });

TEST(Router, AppOriginKeepsSchemeHostAndPortOnly) {
  FakeApp app;
  auto window = app.add_main_window();
  const url::Url links[] = {parsed("velmaris://auth?code=ab")};
  route_deep_links(app.handle(), parsed("https://app.example:8443/base/path?q=1#frag"), links);
  EXPECT_EQ(window->requests,
            loads_of("https://app.example:8443/api/auth/desktop/handoff?code=ab"));
}

TEST(Router, FirstValidLinkOfAListWins) {
  FakeApp app;
  auto window = app.add_main_window();
  const url::Url links[] = {parsed("velmaris://auth?code=xyz"), parsed("velmaris://auth?code=ab"),
                            parsed("velmaris://shop/return?order=x")};
  route_deep_links(app.handle(), parsed("http://localhost:3000"), links);
  EXPECT_EQ(window->requests, loads_of("http://localhost:3000/api/auth/desktop/handoff?code=ab"));
}

TEST(Router, EmptyOrInvalidListsIssueNoRequest) {
  FakeApp app;
  auto window = app.add_main_window();
  route_deep_links(app.handle(), parsed("http://localhost:3000"), {});
  const url::Url invalid[] = {parsed("velmaris://auth?code=zz"), parsed("velmaris://other")};
  route_deep_links(app.handle(), parsed("http://localhost:3000"), invalid);
  EXPECT_TRUE(window->requests.empty());
}

TEST(ShowInMainWindow, FailedRequestsDoNotStopTheNextOnes) {
  FakeApp app;
  auto window = app.add_main_window();
  window->fail_requests = true;
  show_in_main_window(app.handle(), parsed("http://localhost:3000/x"));
  EXPECT_EQ(window->requests, loads_of("http://localhost:3000/x"));
}

TEST(ShowInMainWindow, WithoutMainWindowTheAddressIsDropped) {
  FakeApp app;
  auto other = std::make_shared<testing::FakeWindow>("other");
  app.windows.push_back(other);
  show_in_main_window(app.handle(), parsed("http://localhost:3000/x"));
  EXPECT_TRUE(other->requests.empty());
}

TEST(FirstQueryValue, DecodesAndTakesTheFirstPairOnly) {
  EXPECT_EQ(first_query_value(parsed("velmaris://auth?code=a+b%41"), "code"), "a bA");
  EXPECT_EQ(first_query_value(parsed("velmaris://auth?&code&code=ab"), "code"), "");
  EXPECT_EQ(first_query_value(parsed("velmaris://auth?code=%FF"), "code"), "\xEF\xBF\xBD");
  EXPECT_EQ(first_query_value(parsed("velmaris://auth?c%6Fde=1"), "code"), "1");
  EXPECT_EQ(first_query_value(parsed("velmaris://auth?x=1"), "code"), std::nullopt);
  EXPECT_EQ(first_query_value(parsed("velmaris://auth"), "code"), std::nullopt);
  EXPECT_EQ(first_query_value(parsed("velmaris://auth#code=1"), "code"), std::nullopt);
}

}  // namespace
}  // namespace velmaris::deeplink
