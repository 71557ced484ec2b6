// The ASCII code-point classes of the Infra standard that both the host parser and the URL
// parser use, in one place: the two had each a copy.
#pragma once

namespace velmaris::url::detail {

// https://infra.spec.whatwg.org/#ascii-digit
// An int, so that the parser's "EOF code point" (-1) and a byte alike can be asked.
constexpr bool is_ascii_digit(int c) { return c >= '0' && c <= '9'; }

// https://infra.spec.whatwg.org/#ascii-alpha
constexpr bool is_ascii_alpha(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// https://infra.spec.whatwg.org/#ascii-lowercase, for one byte.
constexpr char ascii_lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c;
}

}  // namespace velmaris::url::detail
