#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "instance/guard.h"
#include "instance/handoff.h"
#include "support/fake_app.h"
#include "toolkit/input_limits.h"

namespace velmaris::instance {
namespace {

using namespace std::string_literals;
using Arguments = std::vector<std::string>;

TEST(EncodeHandoff, JoinsWithBarsAndEndsWithOneNul) {
  EXPECT_EQ(encode_handoff("C:\\Work", {"C:\\Apps\\shell.exe"}), "C:\\Work|C:\\Apps\\shell.exe\0"s);
  EXPECT_EQ(encode_handoff("/home/u", {"/opt/v", "velmaris://auth?code=ab"}),
            "/home/u|/opt/v|velmaris://auth?code=ab\0"s);
  EXPECT_EQ(encode_handoff("", {}), "\0"s);
}

struct DecodeCase {
  std::string name;
  std::string bytes;
  std::optional<Handoff> expected;
};

// Names only: some texts are a mebibyte long.
void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.name; }

class DecodeHandoff : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeHandoff, SplitsAtEveryBar) {
  EXPECT_EQ(decode_handoff(GetParam().bytes), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, DecodeHandoff,
    ::testing::Values(DecodeCase{"DirectoryAndProgram", "C:\\Work|C:\\Apps\\shell.exe\0"s,
                                 Handoff{"C:\\Work", {"C:\\Apps\\shell.exe"}}},
                      DecodeCase{"ProgramAndLink", "/w|/opt/v|velmaris://auth?code=ab\0"s,
                                 Handoff{"/w", {"/opt/v", "velmaris://auth?code=ab"}}},
                      DecodeCase{"BarInsideArgument", "/w|/opt/v|velmaris://auth?code=a|b\0"s,
                                 Handoff{"/w", {"/opt/v", "velmaris://auth?code=a", "b"}}},
                      DecodeCase{"BarInsideDirectory", "/a|b|/opt/v|velmaris://auth?code=ab\0"s,
                                 Handoff{"/a", {"b", "/opt/v", "velmaris://auth?code=ab"}}},
                      DecodeCase{"BytesAfterNul", "/w|/opt/v\0|velmaris://auth?code=ab"s,
                                 Handoff{"/w", {"/opt/v"}}},
                      DecodeCase{"NoNulAtAll", "/w|/opt/v"s, Handoff{"/w", {"/opt/v"}}},
                      DecodeCase{"InvalidUtf8", "/w\xFF|/opt/\xE2\x82\0"s,
                                 Handoff{"/w\uFFFD", {"/opt/\uFFFD"}}},
                      DecodeCase{"NoBar", "/w\0"s, Handoff{"/w", {}}},
                      DecodeCase{"Empty", ""s, Handoff{"", {}}},
                      DecodeCase{"EmptyPieces", "||\0"s, Handoff{"", {"", ""}}}),
    [](const auto& info) { return info.param.name; });

// At each limit: the text before the NUL, however much the sender says follows it, and the
// number of arguments.
const std::string kLongest(toolkit::max_handoff_bytes, 'd');
const std::string kMostBars(toolkit::max_handoff_arguments, '|');
const Arguments kMostArguments(toolkit::max_handoff_arguments, "");

INSTANTIATE_TEST_SUITE_P(
    Limits, DecodeHandoff,
    ::testing::Values(DecodeCase{"LongestText", kLongest + '\0', Handoff{kLongest, {}}},
                      DecodeCase{"LongestTextWithoutNul", kLongest, Handoff{kLongest, {}}},
                      DecodeCase{"LongestTextThenMoreAfterNul", kLongest + '\0' + kLongest,
                                 Handoff{kLongest, {}}},
                      DecodeCase{"OneByteTooLong", kLongest + "d\0"s, std::nullopt},
                      DecodeCase{"TooLongWithoutNul", kLongest + kLongest, std::nullopt},
                      DecodeCase{"MostArguments", kMostBars + '\0', Handoff{"", kMostArguments}},
                      DecodeCase{"OneArgumentTooMany", kMostBars + "|\0"s, std::nullopt}),
    [](const auto& info) { return info.param.name; });

// The first copy's side of a hand-off: the program's callback gets the decoded pieces.
TEST(DeliverHandoff, RunsTheCallbackWithTheArgumentsAndTheFolder) {
  testing::FakeApp app;
  Arguments seen;
  deliver_handoff(
      app.handle(),
      [&](toolkit::AppHandle, const Arguments& arguments, const std::string& cwd) {
        seen = arguments;
        seen.push_back(cwd);
      },
      "/w|/opt/v|velmaris://auth?code=ab\0"s);
  EXPECT_EQ(seen, (Arguments{"/opt/v", "velmaris://auth?code=ab", "/w"}));
  deliver_handoff(app.handle(), nullptr, "/w|/opt/v\0"s);
}

TEST(DeliverHandoff, PastTheLimitsNothingHappens) {
  testing::FakeApp app;
  bool called = false;
  const auto callback = [&](toolkit::AppHandle, const Arguments&, const std::string&) {
    called = true;
  };
  deliver_handoff(app.handle(), callback, "/w|/opt/v|velmaris://auth?code=ab" + kMostBars + '\0');
  EXPECT_FALSE(called);
}

}  // namespace
}  // namespace velmaris::instance
