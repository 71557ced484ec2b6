// The one UTF-8 / UTF-16 codec: validation, decoding step by step, repair and conversion. What
// the operating system or a page hands over (command lines, paths, hand-off bytes, URL input)
// may be ill-formed; every lossy function here turns each ill-formed part into U+FFFD, so what
// comes out is always well-formed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace velmaris::base {

inline constexpr char32_t kReplacementCharacter = U'\uFFFD';

// One step of https://encoding.spec.whatwg.org/#utf-8-decoder: a scalar value, or an error
// that stands for one U+FFFD and covers the maximal ill-formed subpart (at least one byte). The
// bounds of the first continuation byte rule out overlong forms, surrogates and code points
// above U+10FFFF (https://www.unicode.org/versions/latest/ch03.pdf, table 3-7).
struct Utf8Step {
  char32_t code_point;  // U+FFFD when !valid
  std::uint8_t length;  // bytes consumed
  bool valid;
};

// `at` must be an index into `bytes`.
[[nodiscard]] Utf8Step decode_utf8_step(std::string_view bytes, std::size_t at);

// Appends `code_point` (a scalar value) encoded as UTF-8.
void append_utf8(std::string& out, char32_t code_point);

[[nodiscard]] bool is_valid_utf8(std::string_view bytes);
// No unpaired surrogate.
[[nodiscard]] bool is_valid_utf16(std::u16string_view units);

// https://encoding.spec.whatwg.org/#utf-8-decode-without-bom as UTF-8: each maximal ill-formed
// subpart becomes one U+FFFD; well-formed input comes back unchanged, a leading BOM included.
[[nodiscard]] std::string repair_utf8(std::string_view bytes);

// UTF-16 to UTF-8, every unpaired surrogate replaced by U+FFFD.
[[nodiscard]] std::string utf16_to_utf8_lossy(std::u16string_view units);

// UTF-8 to UTF-16; ill-formed UTF-8 is repaired on the way, so this never fails.
[[nodiscard]] std::u16string utf8_to_utf16(std::string_view bytes);

}  // namespace velmaris::base
