// How the shell reads a failed navigation of WebView2: its WebErrorStatus and HTTP status.
// https://learn.microsoft.com/en-us/microsoft-edge/webview2/reference/win32/icorewebview2navigationcompletedeventargs
#pragma once

#include <string>

#include "toolkit/win32/webview2.h"
#include "toolkit/window.h"

namespace velmaris::toolkit::win32 {

// `http_status` is 0 when the navigation got no HTTP answer (or the runtime does not say).
[[nodiscard]] LoadFailure load_failure(std::string address, COREWEBVIEW2_WEB_ERROR_STATUS status,
                                       int http_status);

}  // namespace velmaris::toolkit::win32
