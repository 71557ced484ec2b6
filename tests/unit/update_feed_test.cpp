#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "support/case_name.h"
#include "update/feed.h"
#include "update/utc_time.h"

namespace velmaris::update {
namespace {

const std::string digest = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";

// A feed with `members` between its fixed ones.
std::string feed_with(const std::string& members) {
  return R"({"version":"1.0.1","published":"2026-12-01T12:00:00Z",)"
         R"("url":"https://app.velmaris.com/desktop/releases/setup-1.0.1.exe",)" +
         members + R"("sha256":")" + digest + R"("})";
}

TEST(ReleaseFeed, ParsesEveryField) {
  const auto feed = parse_release_feed(feed_with(R"("size":3145728,)"));
  ASSERT_TRUE(feed) << feed.error().reason;
  EXPECT_EQ(base::to_string(feed->version), "1.0.1");
  EXPECT_EQ(feed->published, *parse_utc_time("2026-12-01T12:00:00Z"));
  EXPECT_EQ(feed->setup_address.href(),
            "https://app.velmaris.com/desktop/releases/setup-1.0.1.exe");
  EXPECT_EQ(feed->size, 3145728u);
  EXPECT_EQ(feed->sha256[0], 0x9f);
  EXPECT_EQ(feed->sha256[31], 0x08);
}

struct RefusedFeed {
  std::string name;
  std::string bytes;
  std::string reason;  // a part of the error's text
};

void PrintTo(const RefusedFeed& c, std::ostream* out) { *out << c.name; }

class RefusesFeed : public ::testing::TestWithParam<RefusedFeed> {};

TEST_P(RefusesFeed, WithItsReason) {
  const auto feed = parse_release_feed(GetParam().bytes);
  ASSERT_FALSE(feed);
  EXPECT_NE(feed.error().reason.find(GetParam().reason), std::string::npos) << feed.error().reason;
}

// A valid feed padded by an unknown member to more than `bytes`.
std::string padded_to(std::size_t bytes) {
  return feed_with(R"("size":1,"pad":")" + std::string(bytes, 'x') + R"(",)");
}

std::string members(std::size_t count) {
  std::string text = R"("size":1,)";
  for (std::size_t i = 0; i < count; ++i) text += "\"x" + std::to_string(i) + "\":\"\",";
  return feed_with(text);
}

INSTANTIATE_TEST_SUITE_P(
    Table, RefusesFeed,
    ::testing::Values(
        RefusedFeed{"NotJson", "version=1.0.1", "not JSON"},
        RefusedFeed{"Truncated", feed_with(R"("size":1,)").substr(0, 40), "not JSON"},
        RefusedFeed{"Array", "[1]", "array"}, RefusedFeed{"Text", R"("1.0.1")", "not an object"},
        RefusedFeed{"TooLarge", padded_to(feed_json_limits.max_bytes), "too large"},
        RefusedFeed{"Nested", feed_with(R"("size":1,"more":{"a":"b"},)"), "nests"},
        RefusedFeed{"TooManyMembers", members(feed_max_members), "too many members"},
        RefusedFeed{"NameTwice", feed_with(R"("size":1,"version":"9.0.0",)"), "twice"},
        RefusedFeed{"NoSize", feed_with(""), "no \"size\""},
        RefusedFeed{"SizeAsText", feed_with(R"("size":"1",)"), "no \"size\""},
        RefusedFeed{"SizeZero", feed_with(R"("size":0,)"), "between"},
        RefusedFeed{"SizeNegative", feed_with(R"("size":-1,)"), "negative"},
        RefusedFeed{"SizeFraction", feed_with(R"("size":1.5,)"), "fraction"},
        RefusedFeed{"SizeOverLimit", feed_with(R"("size":536870913,)"), "between"},
        RefusedFeed{"BadVersion",
                    R"({"version":"1.0","published":"2026-12-01T12:00:00Z","url":"https://a/",)"
                    R"("size":1,"sha256":")" +
                        digest + R"("})",
                    "version"},
        RefusedFeed{"TimeWithOffset",
                    R"({"version":"1.0.1","published":"2026-12-01T12:00:00+01:00",)"
                    R"("url":"https://a/","size":1,"sha256":")" +
                        digest + R"("})",
                    "published"},
        RefusedFeed{"NotAUrl",
                    R"({"version":"1.0.1","published":"2026-12-01T12:00:00Z","url":"setup.exe",)"
                    R"("size":1,"sha256":")" +
                        digest + R"("})",
                    "url"},
        RefusedFeed{"ShortDigest",
                    R"({"version":"1.0.1","published":"2026-12-01T12:00:00Z","url":"https://a/",)"
                    R"("size":1,"sha256":"9f86"})",
                    "sha256"},
        RefusedFeed{"NullMember", feed_with(R"("size":1,"x":null,)"), "null"}),
    [](const auto& info) { return info.param.name; });

struct TimeCase {
  std::string text;
  bool valid;
};

void PrintTo(const TimeCase& c, std::ostream* out) { *out << c.text; }

class UtcTime : public ::testing::TestWithParam<TimeCase> {};

TEST_P(UtcTime, TakesOnlyWholeSecondsInUtc) {
  EXPECT_EQ(parse_utc_time(GetParam().text).has_value(), GetParam().valid);
}

INSTANTIATE_TEST_SUITE_P(Table, UtcTime,
                         ::testing::Values(TimeCase{"2026-12-01T12:00:00Z", true},
                                           TimeCase{"2028-02-29T23:59:59Z", true},
                                           TimeCase{"2026-02-29T00:00:00Z", false},
                                           TimeCase{"2026-12-01T24:00:00Z", false},
                                           TimeCase{"2026-12-01T12:00:60Z", false},
                                           TimeCase{"2026-12-01t12:00:00z", false},
                                           TimeCase{"2026-12-01T12:00:00.5Z", false},
                                           TimeCase{"2026-12-01 12:00:00Z", false},
                                           TimeCase{"", false}),
                         [](const auto& info) { return testing::case_name(info.param.text); });

TEST(UtcTime, CountsFromTheEpoch) {
  EXPECT_EQ(parse_utc_time("1970-01-02T00:00:01Z")->time_since_epoch().count(), 86401);
}

}  // namespace
}  // namespace velmaris::update
