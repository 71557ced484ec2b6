#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "instance/guard.h"
#include "instance/handoff.h"
#include "support/fake_app.h"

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
  Handoff expected;
};

class DecodeHandoff : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeHandoff, SplitsAtEveryBar) {
  EXPECT_EQ(decode_handoff(GetParam().bytes), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, DecodeHandoff,
    ::testing::Values(
        DecodeCase{"DirectoryAndProgram",
                   "C:\\Work|C:\\Apps\\shell.exe\0"s,
                   {"C:\\Work", {"C:\\Apps\\shell.exe"}}},
        DecodeCase{"ProgramAndLink",
                   "/w|/opt/v|velmaris://auth?code=ab\0"s,
                   {"/w", {"/opt/v", "velmaris://auth?code=ab"}}},
        DecodeCase{"BarInsideArgument",
                   "/w|/opt/v|velmaris://auth?code=a|b\0"s,
                   {"/w", {"/opt/v", "velmaris://auth?code=a", "b"}}},
        DecodeCase{"BarInsideDirectory",
                   "/a|b|/opt/v|velmaris://auth?code=ab\0"s,
                   {"/a", {"b", "/opt/v", "velmaris://auth?code=ab"}}},
        DecodeCase{"BytesAfterNul", "/w|/opt/v\0|velmaris://auth?code=ab"s, {"/w", {"/opt/v"}}},
        DecodeCase{"NoNulAtAll", "/w|/opt/v"s, {"/w", {"/opt/v"}}},
        DecodeCase{"InvalidUtf8", "/w\xFF|/opt/\xE2\x82\0"s, {"/w\uFFFD", {"/opt/\uFFFD"}}},
        DecodeCase{"NoBar", "/w\0"s, {"/w", {}}}, DecodeCase{"Empty", ""s, {"", {}}},
        DecodeCase{"EmptyPieces", "||\0"s, {"", {"", ""}}}),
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

}  // namespace
}  // namespace velmaris::instance
