#include <windows.h>

#include <cstdio>
#include <string>

#include "toolkit/win32/com.h"
#include "toolkit/win32/system_error.h"

namespace velmaris::toolkit::win32 {

Error hresult_error(std::string_view what, HRESULT result) {
  char code[16];
  std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(result));
  std::string message(what);
  if (const std::string text = system_error_text(static_cast<unsigned long>(result)); !text.empty())
    message += ": " + text;
  message += " (" + std::string(code) + ")";
  return Error{std::move(message), static_cast<int>(result)};
}

}  // namespace velmaris::toolkit::win32
