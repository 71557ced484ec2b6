#include "page/label_pattern.h"

#include <cstddef>
#include <optional>
#include <vector>

namespace velmaris::page {
namespace {

// Labels are UTF-8. Matching by code point keeps `?` from matching half a character; a byte
// that does not start a valid sequence stands for itself (as U+DC00 + byte, out of the way of
// every real character).
std::vector<char32_t> code_points(std::string_view text) {
  std::vector<char32_t> out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = 0;
    char32_t value = 0;
    if (lead < 0x80) {
      length = 1;
      value = lead;
    } else if ((lead & 0xE0) == 0xC0) {
      length = 2;
      value = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3;
      value = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4;
      value = lead & 0x07;
    }
    bool valid = length != 0 && i + length <= text.size();
    for (std::size_t k = 1; valid && k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) valid = false;
      value = (value << 6) | (next & 0x3F);
    }
    if (!valid) {
      out.push_back(0xDC00 + lead);
      ++i;
      continue;
    }
    out.push_back(value);
    i += length;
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
