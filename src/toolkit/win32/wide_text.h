// UTF-8 (the portable code's text) to and from UTF-16 (the Windows API's text).
#pragma once

#include <string>
#include <string_view>

namespace velmaris::toolkit::win32 {

// Invalid sequences become U+FFFD in both directions.
[[nodiscard]] std::wstring to_wide(std::string_view utf8);
[[nodiscard]] std::string to_utf8(std::wstring_view utf16);

}  // namespace velmaris::toolkit::win32
