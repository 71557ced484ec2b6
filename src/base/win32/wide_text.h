// UTF-8 (the portable code's text) to and from UTF-16 (the Windows API's text), through the
// one codec of base/utf.h. wchar_t is a UTF-16 unit on Windows.
#pragma once

#include <string>
#include <string_view>

namespace velmaris::base::win32 {

static_assert(sizeof(wchar_t) == sizeof(char16_t));

// Ill-formed input becomes U+FFFD in both directions.
[[nodiscard]] std::wstring to_wide(std::string_view utf8);
[[nodiscard]] std::string to_utf8(std::wstring_view utf16);

// The same units seen as char16_t, for the portable codec.
[[nodiscard]] inline std::u16string_view as_utf16(std::wstring_view text) {
  return {reinterpret_cast<const char16_t*>(text.data()), text.size()};
}

}  // namespace velmaris::base::win32
