#include "base/win32/os_error.h"

#include <windows.h>

#include <cstdio>

#include "base/win32/handles.h"
#include "base/win32/wide_text.h"

namespace velmaris::base::win32 {
namespace {

// Failed HRESULTs have the severity bit set; Win32 error codes stay far below it.
std::string code_text(unsigned long code) {
  if ((code & 0x80000000UL) == 0) return std::to_string(code);
  char text[16];
  std::snprintf(text, sizeof text, "0x%08lX", code);
  return text;
}

}  // namespace

std::string system_error_text(unsigned long code) {
  wchar_t* buffer = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  const LocalMemory<wchar_t> owned(buffer);
  if (length == 0) return {};
  std::wstring_view text(buffer, length);
  // System texts end in ".\r\n"; the error lines add their own line ends.
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ')) {
    text.remove_suffix(1);
  }
  return to_utf8(text);
}

std::string describe_os_error(unsigned long code) {
  std::string text = system_error_text(code);
  if (text.empty()) text = "error " + code_text(code);
  return text + " (os error " + code_text(code) + ")";
}

Error os_error(std::string_view what, unsigned long code) {
  std::string message(what);
  if (!message.empty()) message += ": ";
  message += describe_os_error(code);
  return Error{std::move(message), static_cast<int>(code)};
}

Error last_os_error(std::string_view what) { return os_error(what, GetLastError()); }

}  // namespace velmaris::base::win32
