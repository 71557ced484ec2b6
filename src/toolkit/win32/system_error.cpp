#include "toolkit/win32/system_error.h"

#include <windows.h>

#include <memory>

#include "toolkit/win32/wide_text.h"

namespace velmaris::toolkit::win32 {
namespace {

struct LocalFreer {
  void operator()(wchar_t* text) const { LocalFree(text); }
};

}  // namespace

std::string system_error_text(unsigned long code) {
  wchar_t* buffer = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  const std::unique_ptr<wchar_t, LocalFreer> owned(buffer);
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
  if (text.empty()) text = "error " + std::to_string(code);
  return text + " (os error " + std::to_string(code) + ")";
}

}  // namespace velmaris::toolkit::win32
