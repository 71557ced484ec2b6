#include "base/win32/wide_text.h"

#include "base/utf.h"

namespace velmaris::base::win32 {

std::wstring to_wide(std::string_view utf8) {
  const std::u16string units = utf8_to_utf16(utf8);
  return {reinterpret_cast<const wchar_t*>(units.data()), units.size()};
}

std::string to_utf8(std::wstring_view utf16) { return utf16_to_utf8_lossy(as_utf16(utf16)); }

}  // namespace velmaris::base::win32
