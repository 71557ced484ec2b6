#include <windows.h>

#include <cstdio>
#include <memory>
#include <string>

#include "toolkit/win32/com.h"
#include "toolkit/win32/wide_text.h"

namespace velmaris::toolkit::win32 {

namespace {

struct LocalFreer {
  void operator()(wchar_t* text) const { LocalFree(text); }
};

std::string system_text(HRESULT result) {
  wchar_t* buffer = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(result), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::unique_ptr<wchar_t, LocalFreer> owned(buffer);
  if (length == 0) return {};
  std::wstring_view text(buffer, length);
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ')) {
    text.remove_suffix(1);
  }
  return to_utf8(text);
}

}  // namespace

Error hresult_error(std::string_view what, HRESULT result) {
  char code[16];
  std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(result));
  std::string message(what);
  if (const std::string text = system_text(result); !text.empty()) message += ": " + text;
  message += " (" + std::string(code) + ")";
  return Error{std::move(message), static_cast<int>(result)};
}

}  // namespace velmaris::toolkit::win32
