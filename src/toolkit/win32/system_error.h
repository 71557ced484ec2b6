// The system's own description of a Win32 error code or HRESULT, for error values.
#pragma once

#include <string>

namespace velmaris::toolkit::win32 {

// FormatMessageW's text for `code` without the line break it ends with; empty when the system
// has no text for it.
[[nodiscard]] std::string system_error_text(unsigned long code);

// "<system text> (os error N)", or "error N (os error N)" when the system has no text.
[[nodiscard]] std::string describe_os_error(unsigned long code);

}  // namespace velmaris::toolkit::win32
