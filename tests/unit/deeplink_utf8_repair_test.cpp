#include <gtest/gtest.h>

#include "deeplink/utf8_repair.h"

namespace velmaris::deeplink {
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

TEST(Utf8ToUtf16, RoundTripsValidText) {
  const std::string text = "x\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";
  EXPECT_EQ(utf8_to_utf16(text), u"x\u00e9\u20ac\U0001F600");
  EXPECT_EQ(utf16_to_utf8_lossy(utf8_to_utf16(text)), text);
}

}  // namespace
}  // namespace velmaris::deeplink
