#include <gtest/gtest.h>

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include "instance/handoff.h"
#include "instance/handoff_limit.h"

namespace velmaris::instance {
namespace {

using Arguments = std::vector<std::string>;

// The first copy reads up to the NUL, hangs up once it holds more than the bound, and decodes.
bool first_copy_accepts(const std::string& text) {
  return text.back() == '\0' && text.size() - 1 <= max_handoff_bytes &&
         decode_handoff(text).has_value();
}

// An argument that brings the text (NUL not counted) to exactly `size` bytes after "/w|/p|".
std::string filler_to(std::size_t size) { return std::string(size - 6, 'a'); }

struct FitCase {
  std::string name;
  Arguments arguments;
  std::size_t kept;  // leading arguments carried
};

// The arguments run to megabytes: name the case only.
void PrintTo(const FitCase& c, std::ostream* out) { *out << c.name; }

class FitHandoff : public ::testing::TestWithParam<FitCase> {};

TEST_P(FitHandoff, KeepsTheCommandLineUpToTheFirstArgumentThatWouldOverflow) {
  const auto& arguments = GetParam().arguments;
  const auto fitted = fit_handoff("/w", arguments);
  const Arguments carried(arguments.begin(), arguments.begin() + GetParam().kept);
  EXPECT_EQ(fitted.text, encode_handoff("/w", carried));
  EXPECT_EQ(fitted.dropped_arguments, arguments.size() - GetParam().kept);
  EXPECT_TRUE(first_copy_accepts(fitted.text));
}

const std::string link = "velmaris://auth?code=ab";
const std::string half = std::string(max_handoff_bytes / 2, 'x');

INSTANTIATE_TEST_SUITE_P(
    Launches, FitHandoff,
    ::testing::Values(FitCase{"ProgramAndLink", {"/p", link}, 2},
                      FitCase{"ExactlyAtTheBound", {"/p", filler_to(max_handoff_bytes)}, 2},
                      FitCase{"OneByteOver", {"/p", filler_to(max_handoff_bytes + 1)}, 1},
                      FitCase{
                          "LaterArgumentsGoWithTheOneThatOverflows", {"/p", half, half, link}, 2},
                      // Each costs 4,097 bytes: the byte bound comes first.
                      FitCase{"ManyLongArguments", Arguments(600, std::string(4096, 'a')),
                              (max_handoff_bytes - 2) / 4097},
                      // The separator bound comes first.
                      FitCase{"ManySmallArguments", Arguments(max_handoff_arguments + 5, "a"),
                              max_handoff_arguments},
                      // The text has no escapes: a "|" inside an argument is a separator too.
                      FitCase{"BarsInsideArgumentsCount", Arguments(max_handoff_arguments, "a|b"),
                              max_handoff_arguments / 2}),
    [](const auto& info) { return info.param.name; });

TEST(FitHandoff, AWorkingFolderTooLongToCarryGoesAsTheEmptyText) {
  const auto fitted = fit_handoff(std::string(max_handoff_bytes + 1, 'd'), {"/p", link});
  EXPECT_EQ(fitted.text, encode_handoff("", {"/p", link}));
  EXPECT_EQ(fitted.dropped_arguments, 0u);
}

}  // namespace
}  // namespace velmaris::instance
