// The engine's switches without remote debugging: a table of spellings on both syntaxes, what
// is kept exactly as it was, and what cannot be taken out.
#include "toolkit/engine_switches.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

namespace velmaris::toolkit {
namespace {

struct SwitchCase {
  const char* name;
  SwitchSyntax syntax;
  std::string flags;
  // What is left, or nothing when the flags are refused.
  std::optional<std::string> kept;
};

void PrintTo(const SwitchCase& c, std::ostream* out) { *out << c.name; }

class RemoteDebuggingSwitches : public ::testing::TestWithParam<SwitchCase> {};

TEST_P(RemoteDebuggingSwitches, AreTakenOutOrRefused) {
  const SwitchCase& c = GetParam();
  const auto kept = without_remote_debugging(c.flags, c.syntax);
  if (!c.kept) {
    ASSERT_FALSE(kept.has_value()) << "kept " << *kept;
    EXPECT_NE(kept.error().message.find("remote-debugging"), std::string::npos);
    return;
  }
  ASSERT_TRUE(kept.has_value()) << kept.error().message;
  EXPECT_EQ(*kept, *c.kept);
}

constexpr auto qt = SwitchSyntax::qt;
constexpr auto windows = SwitchSyntax::windows;

INSTANTIATE_TEST_SUITE_P(
    Table, RemoteDebuggingSwitches,
    ::testing::Values(
        SwitchCase{"QtNothing", qt, "", ""},
        SwitchCase{"QtOthersKeptAsTheyWere", qt, "--use-fake-device-for-media-stream  --lang=de",
                   "--use-fake-device-for-media-stream  --lang=de"},
        SwitchCase{"QtTwoDashes", qt, "--remote-debugging-port=9222", ""},
        SwitchCase{"QtOneDash", qt, "-remote-debugging-port=9222", ""},
        SwitchCase{"QtThreeDashes", qt, "---remote-debugging-port=9222", ""},
        SwitchCase{"QtAnyCase", qt, "-Remote-Debugging-PORT=9222", ""},
        SwitchCase{"QtValueAfterASpace", qt, "--remote-debugging-port 9222 --lang=de", "--lang=de"},
        SwitchCase{"QtNextSwitchIsNoValue", qt, "--remote-debugging-pipe --lang=de", "--lang=de"},
        SwitchCase{"QtAddressAndPipeToo", qt,
                   "--lang=de --remote-debugging-address=0.0.0.0 -remote-debugging-pipe --mute",
                   "--lang=de --mute"},
        SwitchCase{"QtBetweenOthers", qt, "--a -remote-debugging-port=1 --b", "--a --b"},
        SwitchCase{"QtBehindATab", qt, "--a\t-remote-debugging-port=1", "--a"},
        SwitchCase{"QtInsideAnotherSwitchsValue", qt, "--js-flags=--remote-debugging-port=1",
                   std::nullopt},
        SwitchCase{"QtQuotedWhereQtDoesNotUnquote", qt, "\"--remote-debugging-port=1\"",
                   std::nullopt},
        SwitchCase{"QtNotASwitchButNamedSo", qt, "remote-debugging-port=1", std::nullopt},
        SwitchCase{"WindowsTwoDashes", windows, "--remote-debugging-port=9222 --lang=de",
                   "--lang=de"},
        SwitchCase{"WindowsSlash", windows, "/Remote-Debugging-Port=9222", ""},
        SwitchCase{"WindowsQuoted", windows, "\"--remote-debugging-pipe\" --mute-audio",
                   "--mute-audio"},
        SwitchCase{"WindowsQuotedValue", windows,
                   "--lang=de --remote-debugging-address=\"127.0.0.1\"", "--lang=de"},
        SwitchCase{"WindowsQuotesInTheMiddle", windows, "--remote-\"debugging\"-port=9222", ""},
        SwitchCase{"WindowsOthersQuotedKept", windows,
                   "--user-agent=\"a b\" -remote-debugging-port=1 --x=\"c\\\"d\"",
                   "--user-agent=\"a b\" --x=\"c\\\"d\""},
        SwitchCase{"WindowsInsideAQuotedValue", windows, "--js-flags=\"--remote-debugging-port=1\"",
                   std::nullopt},
        SwitchCase{"WindowsHiddenByDoubledQuotes", windows,
                   "--x=\"a\"\"b --remote-debugging-port=1\"", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MentionsRemoteDebugging, SeesThroughQuotesAndCase) {
  EXPECT_TRUE(mentions_remote_debugging("--edge-webview-switches=--Remote-Debugging-Port=1"));
  EXPECT_TRUE(mentions_remote_debugging("--x=remote-\"debug\"ging"));
  EXPECT_TRUE(mentions_remote_debugging("remote\\-debugging"));
  EXPECT_FALSE(mentions_remote_debugging("--remote-allow-origins=* --debugging"));
}

}  // namespace
}  // namespace velmaris::toolkit
