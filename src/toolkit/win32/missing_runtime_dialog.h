// The task dialog shown when no WebView2 runtime is available to the current user.
#pragma once

#include <string_view>

namespace velmaris::toolkit::win32 {

inline constexpr std::wstring_view kWebView2DownloadAddress =
    L"https://developer.microsoft.com/microsoft-edge/webview2/";

// Shows the dialog and returns once the user has closed it (OK or Escape). Its link opens the
// download page in the default browser.
void show_missing_runtime_dialog();

}  // namespace velmaris::toolkit::win32
