// The base layer: the UTF-8 / UTF-16 codec and Semantic Versioning.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <utility>

#include "base/semver.h"
#include "base/utf.h"
#include "support/case_name.h"

namespace velmaris::base {
namespace {

TEST(RepairUtf8, ReplacesEachMaximalInvalidSubpart) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain ascii", "plain ascii"},
      {"caf\xC3\xA9 \xF0\x9F\x98\x80", "caf\xC3\xA9 \xF0\x9F\x98\x80"},
      {"\xFF", "\uFFFD"},
      {"a\xC3", "a\uFFFD"},                    // truncated at the end
      {"\xE2\x82z", "\uFFFDz"},                // truncated before an ASCII byte, which survives
      {"\xC0\xAF", "\uFFFD\uFFFD"},            // overlong
      {"\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD"},  // encoded surrogate
      {"\xF4\x90\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
      {"\xF0\x9F\x98", "\uFFFD"},
  };
  for (const auto& [input, expected] : cases) EXPECT_EQ(repair_utf8(input), expected) << input;
}

// The validity checks that the download names, the hand-off folder and the labels rely on:
// exactly what the decoder accepts.
TEST(IsValidUtf8, AcceptsWellFormedTextOnly) {
  const std::pair<std::string, bool> cases[] = {
      {"", true},
      {"plain ascii", true},
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 \xF4\x8F\xBF\xBF", true},
      {"\xEF\xBB\xBF"
       "bom",
       true},
      {"\xFF", false},
      {"a\xC3", false},
      {"\xC0\xAF", false},          // overlong
      {"\xE0\x9F\xBF", false},      // overlong
      {"\xED\xA0\x80", false},      // encoded surrogate
      {"\xF4\x90\x80\x80", false},  // above U+10FFFF
      {"\x80", false},              // lone continuation byte
  };
  for (const auto& [input, valid] : cases) EXPECT_EQ(is_valid_utf8(input), valid) << input;
}

TEST(IsValidUtf16, RefusesUnpairedSurrogates) {
  EXPECT_TRUE(is_valid_utf16(u""));
  EXPECT_TRUE(is_valid_utf16(u"C:\\Apps\\\u00e9 \U0001F600"));
  const char16_t lone_high_at_end[] = {u'a', 0xD800, 0};
  const char16_t lone_low[] = {0xDC00, u'b', 0};
  const char16_t reversed_pair[] = {0xDC00, 0xD800, 0};
  EXPECT_FALSE(is_valid_utf16(lone_high_at_end));
  EXPECT_FALSE(is_valid_utf16(lone_low));
  EXPECT_FALSE(is_valid_utf16(reversed_pair));
}

TEST(Utf16ToUtf8Lossy, ReplacesUnpairedSurrogates) {
  EXPECT_EQ(utf16_to_utf8_lossy(u"C:\\Apps\\\u00e9.exe"), "C:\\Apps\\\xC3\xA9.exe");
  EXPECT_EQ(utf16_to_utf8_lossy(u"\U0001F600"), "\xF0\x9F\x98\x80");
  const char16_t lone_high[] = {u'a', 0xD800, u'b', 0};
  EXPECT_EQ(utf16_to_utf8_lossy(lone_high), "a\uFFFDb");
  const char16_t lone_low_at_end[] = {0xDC00, 0};
  EXPECT_EQ(utf16_to_utf8_lossy(lone_low_at_end), "\uFFFD");
  const char16_t reversed_pair[] = {0xDC00, 0xD800, 0};
  EXPECT_EQ(utf16_to_utf8_lossy(reversed_pair), "\uFFFD\uFFFD");
}

TEST(Utf8ToUtf16, RoundTripsValidTextAndRepairsTheRest) {
  const std::string text = "x\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";
  EXPECT_EQ(utf8_to_utf16(text), u"x\u00e9\u20ac\U0001F600");
  EXPECT_EQ(utf16_to_utf8_lossy(utf8_to_utf16(text)), text);
  EXPECT_EQ(utf8_to_utf16("a\xE2\x82z\xFF"), u"a\uFFFDz\uFFFD");
}

struct SemVerCase {
  std::string text;
  std::optional<SemVer> parsed;  // nullopt: not a valid version
};

void PrintTo(const SemVerCase& c, std::ostream* out) { *out << '"' << c.text << '"'; }

class SemVerTest : public ::testing::TestWithParam<SemVerCase> {};

TEST_P(SemVerTest, ParsesValidVersionsAndFormatsThemBack) {
  const auto& c = GetParam();
  auto parsed = parse_semver(c.text);
  if (!c.parsed) {
    EXPECT_FALSE(parsed.has_value()) << c.text;
    return;
  }
  ASSERT_TRUE(parsed.has_value()) << c.text << ": " << parsed.error();
  EXPECT_EQ(*parsed, *c.parsed);
  EXPECT_EQ(to_string(*parsed), c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SemVerTest,
    ::testing::Values(
        SemVerCase{"1.0.0", SemVer{1, 0, 0, {}, {}}}, SemVerCase{"0.0.0", SemVer{0, 0, 0, {}, {}}},
        SemVerCase{"2.1.0-beta.3+build.7", SemVer{2, 1, 0, {"beta", "3"}, {"build", "7"}}},
        SemVerCase{"1.0.0-0.3.7", SemVer{1, 0, 0, {"0", "3", "7"}, {}}},
        SemVerCase{"1.0.0-x-y-z.--", SemVer{1, 0, 0, {"x-y-z", "--"}, {}}},
        SemVerCase{"1.0.0+001", SemVer{1, 0, 0, {}, {"001"}}},  // build may lead with 0
        SemVerCase{"18446744073709551615.0.0", SemVer{18446744073709551615u, 0, 0, {}, {}}},
        SemVerCase{"", std::nullopt}, SemVerCase{"1", std::nullopt},
        SemVerCase{"1.0", std::nullopt}, SemVerCase{"1.0.0.0", std::nullopt},
        SemVerCase{"01.0.0", std::nullopt}, SemVerCase{"1.00.0", std::nullopt},
        SemVerCase{"v1.0.0", std::nullopt}, SemVerCase{"1.0.0-", std::nullopt},
        SemVerCase{"1.0.0+", std::nullopt}, SemVerCase{"1.0.0-01", std::nullopt},
        SemVerCase{"1.0.0-a..b", std::nullopt}, SemVerCase{"1.0.0-al pha", std::nullopt},
        SemVerCase{"1.0.0+b+c", std::nullopt}, SemVerCase{"1.0.-1", std::nullopt},
        SemVerCase{"18446744073709551616.0.0", std::nullopt}),
    [](const auto& info) { return testing::case_name(info.param.text); });

// Each row is "lower < higher"; the test checks both directions and that each is equivalent to
// itself.
struct PrecedenceCase {
  std::string lower;
  std::string higher;
};

void PrintTo(const PrecedenceCase& c, std::ostream* out) { *out << c.lower << " < " << c.higher; }

class SemVerPrecedence : public ::testing::TestWithParam<PrecedenceCase> {};

TEST_P(SemVerPrecedence, OrdersAsSemVerSays) {
  const auto lower = parse_semver(GetParam().lower);
  const auto higher = parse_semver(GetParam().higher);
  ASSERT_TRUE(lower && higher);
  EXPECT_TRUE(compare_precedence(*lower, *higher) < 0);
  EXPECT_TRUE(compare_precedence(*higher, *lower) > 0);
  EXPECT_TRUE(compare_precedence(*lower, *lower) == 0);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SemVerPrecedence,
    ::testing::Values(
        // The chain of https://semver.org/spec/v2.0.0.html#spec-item-11, and the core parts.
        PrecedenceCase{"1.0.0", "2.0.0"}, PrecedenceCase{"2.0.0", "2.1.0"},
        PrecedenceCase{"2.1.0", "2.1.1"}, PrecedenceCase{"1.9.0", "1.10.0"},
        PrecedenceCase{"1.0.0-alpha", "1.0.0-alpha.1"},
        PrecedenceCase{"1.0.0-alpha.1", "1.0.0-alpha.beta"},
        PrecedenceCase{"1.0.0-alpha.beta", "1.0.0-beta"},
        PrecedenceCase{"1.0.0-beta", "1.0.0-beta.2"},
        PrecedenceCase{"1.0.0-beta.2", "1.0.0-beta.11"},
        PrecedenceCase{"1.0.0-beta.11", "1.0.0-rc.1"}, PrecedenceCase{"1.0.0-rc.1", "1.0.0"},
        PrecedenceCase{"1.0.0-99999999999999999999", "1.0.0-100000000000000000000"}),
    [](const auto& info) {
      return testing::case_name(info.param.lower + "_before_" + info.param.higher);
    });

TEST(SemVerPrecedence, IgnoresBuildMetadata) {
  const auto plain = parse_semver("1.0.1");
  const auto built = parse_semver("1.0.1+build.7");
  ASSERT_TRUE(plain && built);
  EXPECT_TRUE(compare_precedence(*plain, *built) == 0);
  EXPECT_NE(*plain, *built);
}

}  // namespace
}  // namespace velmaris::base
