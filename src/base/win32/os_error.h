// The one way a Win32 error code or HRESULT becomes text and an error value:
// "<what>: <system text> (os error <code>)", the code in decimal for Win32 error codes and in
// hexadecimal for failed HRESULTs (0x80070005), which is how the documentation lists them.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace velmaris::base::win32 {

// FormatMessageW's text for `code` without the line break it ends with; empty when the system
// has no text for it.
[[nodiscard]] std::string system_error_text(unsigned long code);

// "<system text> (os error <code>)", or "error <code> (os error <code>)" when the system has
// no text.
[[nodiscard]] std::string describe_os_error(unsigned long code);

// The error value: "<what>: " + describe_os_error(code), or describe_os_error(code) alone when
// `what` is empty; the code is kept as the error's os_code.
[[nodiscard]] Error os_error(std::string_view what, unsigned long code);

// os_error with GetLastError(), read before anything else can change it.
[[nodiscard]] Error last_os_error(std::string_view what = {});

}  // namespace velmaris::base::win32
