#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "deeplink/intake.h"
#include "deeplink/listener.h"
#include "deeplink/setup.h"
#include "support/fake_app.h"
#include "toolkit/input_limits.h"

namespace velmaris::deeplink {
namespace {

using testing::FakeApp;
using Arguments = std::vector<std::string>;

struct TakeCase {
  std::string name;
  Arguments arguments;
  std::string taken;  // serialized link, empty: nothing taken
};

class TakeLaunchLinks : public ::testing::TestWithParam<TakeCase> {};

TEST_P(TakeLaunchLinks, TakesOnlyALoneLinkOfADesktopScheme) {
  FakeApp app;
  DeepLinkPlugin intake(nullptr, {"velmaris"});
  intake.take_launch_links(app.handle(), GetParam().arguments);
  if (GetParam().taken.empty()) {
    EXPECT_EQ(intake.current_links(), std::nullopt);
    EXPECT_TRUE(app.emitted.empty());
    return;
  }
  const auto links = intake.current_links();
  ASSERT_TRUE(links);
  ASSERT_EQ(links->size(), 1u);
  EXPECT_EQ(links->front().href(), GetParam().taken);
  ASSERT_EQ(app.emitted.size(), 1u);
  EXPECT_EQ(app.emitted[0].first, new_url_event);
  EXPECT_EQ(app.emitted[0].second, "[\"" + GetParam().taken + "\"]");
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, TakeLaunchLinks,
    ::testing::Values(
        TakeCase{
            "AuthLink", {"/opt/velmaris", "velmaris://auth?code=ab"}, "velmaris://auth?code=ab"},
        TakeCase{"UpperCaseScheme",
                 {"/opt/velmaris", "VELMARIS://auth?code=ab"},
                 "velmaris://auth?code=ab"},
        TakeCase{"UnroutableLinkIsStillTaken",
                 {"/opt/velmaris", "velmaris://other"},
                 "velmaris://other"},
        TakeCase{"NoArgument", {"/opt/velmaris"}, ""}, TakeCase{"NothingAtAll", {}, ""},
        TakeCase{"SwitchAndLink", {"/opt/velmaris", "--x", "velmaris://auth?code=ab"}, ""},
        TakeCase{"WebAddress", {"/opt/velmaris", "https://app.velmaris.com/"}, ""},
        TakeCase{"NotAUrl", {"/opt/velmaris", "auth?code=ab"}, ""},
        TakeCase{"RepairedBytes", {"/opt/velmaris", "\xEF\xBF\xBDvelmaris://auth"}, ""}),
    [](const auto& info) { return info.param.name; });

// Names only: some links are 64 KiB long.
void PrintTo(const TakeCase& c, std::ostream* os) { *os << c.name; }

const std::string kLongestLink =
    "velmaris://other?" + std::string(toolkit::max_link_bytes - 17, 'a');

INSTANTIATE_TEST_SUITE_P(
    Limits, TakeLaunchLinks,
    ::testing::Values(TakeCase{"LongestLink", {"/opt/velmaris", kLongestLink}, kLongestLink},
                      TakeCase{"OneByteTooLong", {"/opt/velmaris", kLongestLink + "a"}, ""}),
    [](const auto& info) { return info.param.name; });

// The longest link that is taken, grown threefold by percent-encoding, still fits into the
// payload that announces it, and the router's listener acts on it.
TEST(DeepLinkPlugin, TheLongestLinkReachesTheRouter) {
  FakeApp app;
  auto window = app.add_main_window();
  app.listen(std::string(new_url_event),
             make_deep_link_listener(app.handle(), *url::parse("http://localhost:3000")));
  DeepLinkPlugin intake(nullptr, {"velmaris"});
  // The parser strips control characters from the ends only; the last character keeps them in.
  const std::string prefix = "velmaris://auth?code=ab#";
  const std::string link =
      prefix + std::string(toolkit::max_link_bytes - prefix.size() - 1, '\x01') + "x";
  intake.take_launch_links(app.handle(), Arguments{"/opt/velmaris", link});
  ASSERT_EQ(app.emitted.size(), 1u);
  EXPECT_GT(app.emitted[0].second.size(), 3 * (link.size() - prefix.size()));
  ASSERT_FALSE(window->requests.empty());
  EXPECT_EQ(window->requests.back(),
            "navigate http://localhost:3000/api/auth/desktop/handoff?code=ab");
}

TEST(DeepLinkPlugin, LaterLinkReplacesTheRecordAndAFailedTakeKeepsIt) {
  FakeApp app;
  DeepLinkPlugin intake(nullptr, {"velmaris"});
  intake.take_launch_links(app.handle(), Arguments{"p", "velmaris://auth?code=ab"});
  intake.take_launch_links(app.handle(), Arguments{"p", "velmaris://shop/return?order=x"});
  intake.take_launch_links(app.handle(), Arguments{"p"});
  const auto links = intake.current_links();
  ASSERT_TRUE(links);
  ASSERT_EQ(links->size(), 1u);
  EXPECT_EQ(links->front().href(), "velmaris://shop/return?order=x");
}

TEST(DeepLinkPlugin, InitializeReadsTheGivenCommandLine) {
  FakeApp app;
  DeepLinkPlugin intake([] { return Arguments{"p", "velmaris://auth?code=ab"}; }, {"velmaris"});
  ASSERT_TRUE(intake.initialize(app.handle()));
  EXPECT_TRUE(intake.current_links());
}

TEST(DeepLinkPlugin, GetCurrentAnswersTheLinksOrNull) {
  FakeApp app;
  DeepLinkPlugin intake(nullptr, {"velmaris"});
  EXPECT_EQ(intake.handle_command(app.handle(), "get_current", "{}"), "null");
  intake.take_launch_links(app.handle(), Arguments{"p", "velmaris://auth?code=ab"});
  EXPECT_EQ(intake.handle_command(app.handle(), "get_current", "{}"),
            R"(["velmaris://auth?code=ab"])");
  EXPECT_FALSE(intake.handle_command(app.handle(), "register", "{}"));
}

// The set-up step, with a recording registrar in place of the system's registration.
class SetUpDeepLinks : public ::testing::Test {
 protected:
  void SetUp() override { window = app.add_main_window(); }

  Status set_up(Status registration) {
    return set_up_deep_links(app.handle(), *url::parse("http://localhost:3000"), intake, schemes,
                             [&](std::string_view scheme) {
                               registered.emplace_back(scheme);
                               return registration;
                             });
  }

  const std::vector<std::string> schemes = {"velmaris"};
  FakeApp app;
  DeepLinkPlugin intake{nullptr, schemes};
  std::shared_ptr<testing::FakeWindow> window;
  std::vector<std::string> registered;
};

TEST_F(SetUpDeepLinks, RoutesTheLaunchLinkAndListensForLaterOnes) {
  intake.take_launch_links(app.handle(), Arguments{"p", "velmaris://auth?code=ab"});
  ASSERT_TRUE(set_up({}));
  EXPECT_EQ(registered, std::vector<std::string>{"velmaris"});
  ASSERT_EQ(window->requests.size(), 4u);
  EXPECT_EQ(window->requests[3], "navigate http://localhost:3000/api/auth/desktop/handoff?code=ab");

  intake.take_launch_links(app.handle(), Arguments{"p", "velmaris://shop/return?order=x"});
  ASSERT_EQ(window->requests.size(), 8u);
  EXPECT_EQ(window->requests[7], "navigate http://localhost:3000/dashboard/shop/return?order=x");
}

TEST_F(SetUpDeepLinks, FailedRegistrationEndsSetUpBeforeTheListener) {
  intake.take_launch_links(app.handle(), Arguments{"p", "velmaris://auth?code=ab"});
  const auto status = set_up(fail("Access is denied.", 5));
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().os_code, 5);
  intake.take_launch_links(app.handle(), Arguments{"p", "velmaris://auth?code=cd"});
  EXPECT_TRUE(window->requests.empty());
}

}  // namespace
}  // namespace velmaris::deeplink
