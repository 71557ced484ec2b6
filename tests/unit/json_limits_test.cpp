// The size and nesting check that runs before any JSON parser sees a text from outside.
#include "toolkit/json_limits.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace velmaris::toolkit {
namespace {

constexpr JsonLimits kLimits{.max_bytes = 64, .max_depth = 3};

struct LimitCase {
  std::string name;
  std::string text;
  std::optional<JsonLimit> exceeded;
};

void PrintTo(const LimitCase& c, std::ostream* os) { *os << c.name; }

class JsonLimitsCheck : public ::testing::TestWithParam<LimitCase> {};

TEST_P(JsonLimitsCheck, FindsTheFirstLimitPassed) {
  EXPECT_EQ(exceeded_json_limit(GetParam().text, kLimits), GetParam().exceeded);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, JsonLimitsCheck,
    ::testing::Values(
        LimitCase{"Empty", "", std::nullopt}, LimitCase{"Scalar", "1", std::nullopt},
        LimitCase{"Deepest", R"({"a":[{"b":1}]})", std::nullopt},
        LimitCase{"OneLevelTooDeep", R"({"a":[{"b":[]}]})", JsonLimit::depth},
        LimitCase{"SiblingsDoNotAddUp", "[[[]],[[]],{},[[]]]", std::nullopt},
        LimitCase{"OpenedNeverClosed", "[[[[", JsonLimit::depth},
        LimitCase{"BracketsInsideAString", R"(["[[[[{{{{"])", std::nullopt},
        LimitCase{"EscapedQuoteKeepsTheStringOpen", R"(["\"[[[["])", std::nullopt},
        LimitCase{"EscapedBackslashEndsTheString", R"(["\\",[[[]]]])", JsonLimit::depth},
        LimitCase{"UnicodeEscapeOfAQuote", R"(["\u0022[[[["])", std::nullopt},
        // Stray closers come after a parser has already stopped; they never lower the count
        // below zero, so they cannot hide what follows.
        LimitCase{"StrayClosersHideNothing", "]]]][[[[", JsonLimit::depth},
        LimitCase{"Largest", "[\"" + std::string(60, 'x') + "\"]", std::nullopt},
        LimitCase{"OneByteTooLarge", "[\"" + std::string(61, 'x') + "\"]", JsonLimit::size},
        LimitCase{"TooLargeIsFoundFirst", std::string(65, '['), JsonLimit::size}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace velmaris::toolkit
