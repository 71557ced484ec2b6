// Shell-style wildcard patterns for window and web-view labels in the permission table.
#pragma once

#include <string_view>

namespace velmaris::page {

// Whole-label match of `pattern` against `label`, compared by code point:
//   `*` any run of characters (also none), `?` exactly one character,
//   `[...]` one character of the set, with ranges `a-z` and `!` or `^` first to negate;
//   a `]` right after the opening (or after the negation) belongs to the set.
// A `[` without a closing `]` stands for itself. Every other character matches itself only.
[[nodiscard]] bool matches_label_pattern(std::string_view pattern, std::string_view label);

}  // namespace velmaris::page
