#include "page/label_pattern.h"

#include <cstddef>
#include <optional>
#include <vector>

#include "base/utf.h"

namespace velmaris::page {
namespace {

// Labels are UTF-8. Matching by code point keeps `?` from matching half a character; a byte
// that is not part of a well-formed sequence stands for itself (as U+DC00 + byte, out of the
// way of every real character).
std::vector<char32_t> code_points(std::string_view text) {
  std::vector<char32_t> out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const base::Utf8Step step = base::decode_utf8_step(text, i);
    if (!step.valid) {
      out.push_back(0xDC00 + static_cast<unsigned char>(text[i]));
      ++i;
      continue;
    }
    out.push_back(step.code_point);
    i += step.length;
  }
  return out;
}

// A bracket expression starting at pattern[at] == '['. Returns whether `c` is in the set and
// the index just past the closing ']', or nothing when the bracket never closes.
struct BracketMatch {
  bool matched;
  std::size_t next;
};

std::optional<BracketMatch> match_bracket(const std::vector<char32_t>& pattern, std::size_t at,
                                          char32_t c) {
  std::size_t i = at + 1;
  bool negate = false;
  if (i < pattern.size() && (pattern[i] == U'!' || pattern[i] == U'^')) {
    negate = true;
    ++i;
  }
  bool matched = false;
  bool first = true;
  while (i < pattern.size()) {
    if (pattern[i] == U']' && !first) return BracketMatch{matched != negate, i + 1};
    first = false;
    char32_t low = pattern[i];
    char32_t high = low;
    if (i + 2 < pattern.size() && pattern[i + 1] == U'-' && pattern[i + 2] != U']') {
      high = pattern[i + 2];
      i += 3;
    } else {
      i += 1;
    }
    if (low <= c && c <= high) matched = true;
  }
  return std::nullopt;
}

}  // namespace

bool matches_label_pattern(std::string_view pattern_text, std::string_view label_text) {
  const auto pattern = code_points(pattern_text);
  const auto label = code_points(label_text);
  // Iterative matching with one backtrack point: the most recent `*` and the label position
  // it was tried at. Linear in practice, never exponential.
  std::size_t p = 0;
  std::size_t l = 0;
  std::optional<std::size_t> star_p;
  std::size_t star_l = 0;
  while (l < label.size()) {
    if (p < pattern.size()) {
      const char32_t pc = pattern[p];
      if (pc == U'*') {
        star_p = p++;
        star_l = l;
        continue;
      }
      if (pc == U'?') {
        ++p;
        ++l;
        continue;
      }
      if (pc == U'[') {
        if (auto bracket = match_bracket(pattern, p, label[l])) {
          if (bracket->matched) {
            p = bracket->next;
            ++l;
            continue;
          }
        } else if (label[l] == U'[') {
          ++p;
          ++l;
          continue;
        }
      } else if (pc == label[l]) {
        ++p;
        ++l;
        continue;
      }
    }
    if (!star_p) return false;
    p = *star_p + 1;
    l = ++star_l;
  }
  while (p < pattern.size() && pattern[p] == U'*') ++p;
  return p == pattern.size();
}

}  // namespace velmaris::page
