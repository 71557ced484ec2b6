// Why a WebView2 download ended without completing, in words for a message.
#pragma once

#include <string>

#include "toolkit/win32/webview2.h"

namespace velmaris::toolkit::win32 {

// "network failed", "user canceled", ...; "interrupted (reason N)" for a reason newer than
// this table.
[[nodiscard]] std::string describe_interrupt_reason(COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON reason);

}  // namespace velmaris::toolkit::win32
