#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <ostream>
#include <string>
#include <utility>

#include "update/decision.h"
#include "update/utc_time.h"

namespace velmaris::update {
namespace {

struct DecisionCase {
  std::string name;
  std::string feed_version;
  std::string feed_published;
  std::string setup_address;
  std::string own_version;
  // The newest feed taken before: its version and time, or none.
  std::optional<std::pair<std::string, std::string>> accepted;
  Transport transport;
  Decision expected;
};

void PrintTo(const DecisionCase& c, std::ostream* out) { *out << c.name; }

std::chrono::sys_seconds time_of(const std::string& text) { return *parse_utc_time(text); }

class TakeOrRefuse : public ::testing::TestWithParam<DecisionCase> {};

TEST_P(TakeOrRefuse, FollowsPrecedenceTimeAndTransport) {
  const auto& c = GetParam();
  ReleaseFeed feed;
  feed.version = *base::parse_semver(c.feed_version);
  feed.published = time_of(c.feed_published);
  feed.setup_address = *url::parse(c.setup_address);
  std::optional<AcceptedFeed> accepted;
  if (c.accepted) {
    accepted = AcceptedFeed{*base::parse_semver(c.accepted->first), time_of(c.accepted->second)};
  }
  const auto decision = decide(feed, *base::parse_semver(c.own_version), accepted, c.transport);
  EXPECT_EQ(decision, c.expected) << describe(decision.reason);
}

constexpr auto https = Transport::https_only;
constexpr auto http = Transport::http_too;
const std::string setup = "https://app.velmaris.com/desktop/releases/setup-1.0.1.exe";
const std::string plain_setup = "http://localhost:3000/desktop/releases/setup-1.0.1.exe";
const std::string noon = "2026-12-01T12:00:00Z";
const std::string later = "2026-12-02T12:00:00Z";
const std::string earlier = "2026-11-30T12:00:00Z";
constexpr Decision take{true, Reason::newer};
Decision refuse(Reason reason) { return Decision{false, reason}; }

INSTANTIATE_TEST_SUITE_P(
    Table, TakeOrRefuse,
    ::testing::Values(
        DecisionCase{"NewerPatch", "1.0.1", noon, setup, "1.0.0", std::nullopt, https, take},
        DecisionCase{"NewerMajorByNumberNotText", "10.0.0", noon, setup, "9.5.0", std::nullopt,
                     https, take},
        DecisionCase{"SameVersion", "1.0.0", noon, setup, "1.0.0", std::nullopt, https,
                     refuse(Reason::not_newer)},
        DecisionCase{"OnlyBuildMetadataDiffers", "1.0.0+7", noon, setup, "1.0.0", std::nullopt,
                     https, refuse(Reason::not_newer)},
        DecisionCase{"Downgrade", "0.9.9", noon, setup, "1.0.0", std::nullopt, https,
                     refuse(Reason::not_newer)},
        DecisionCase{"ReleaseOfOwnPreRelease", "1.0.0", noon, setup, "1.0.0-rc.1", std::nullopt,
                     https, take},
        DecisionCase{"PreReleaseForAReleasedProgram", "1.1.0-beta.1", noon, setup, "1.0.0",
                     std::nullopt, https, refuse(Reason::pre_release)},
        DecisionCase{"PreReleaseForAPreReleaseProgram", "1.1.0-beta.2", noon, setup, "1.1.0-beta.1",
                     std::nullopt, https, take},
        DecisionCase{"ReplayOfAnOlderFeed", "1.0.1", earlier, setup, "1.0.0",
                     std::pair{"1.0.2", noon}, https, refuse(Reason::published_before_accepted)},
        DecisionCase{"SameFeedAgain", "1.0.1", noon, setup, "1.0.0", std::pair{"1.0.1", noon},
                     https, take},
        DecisionCase{"LaterFeedOfALowerVersion", "1.0.1", later, setup, "1.0.0",
                     std::pair{"1.0.2", noon}, https, refuse(Reason::older_than_accepted)},
        DecisionCase{"LaterFeedOfAHigherVersion", "1.0.3", later, setup, "1.0.0",
                     std::pair{"1.0.2", noon}, https, take},
        DecisionCase{"HttpSetupInAReleaseBuild", "1.0.1", noon, plain_setup, "1.0.0", std::nullopt,
                     https, refuse(Reason::setup_address_not_allowed)},
        DecisionCase{"HttpSetupInADevelopmentBuild", "1.0.1", noon, plain_setup, "1.0.0",
                     std::nullopt, http, take},
        DecisionCase{"FileSetupEvenInADevelopmentBuild", "1.0.1", noon, "file:///C:/setup.exe",
                     "1.0.0", std::nullopt, http, refuse(Reason::setup_address_not_allowed)}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace velmaris::update
