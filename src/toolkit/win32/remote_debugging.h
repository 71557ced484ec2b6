// Keeps a shipped program's web view closed to inspection from outside. The WebView2 loader
// adds to its browser's command line what WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS holds when the
// environment is created, and the value of --edge-webview-switches on the program's own
// command line; either may carry --remote-debugging-port.
// https://learn.microsoft.com/en-us/microsoft-edge/webview2/reference/win32/webview2-idl#createcorewebview2environmentwithoptions
#pragma once

#include "base/error.h"

namespace velmaris::toolkit::win32 {

// Takes the remote-debugging switches out of WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS (the
// variable goes when nothing else is left). An error when one cannot be taken out there, or
// when the program's command line gives the runtime one (the loader reads that line itself,
// so it cannot be changed for it): then the environment must not be created. Call before
// creating it.
[[nodiscard]] Status forbid_remote_debugging();

}  // namespace velmaris::toolkit::win32
