// The engine's own command-line switches as someone else can add them to a shipped program:
// Qt WebEngine reads QTWEBENGINE_CHROMIUM_FLAGS, and the WebView2 runtime appends
// WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS to its browser's command line. Chromium takes a switch
// with one dash or two (on Windows also a slash, and its name in any case) and its value after
// "=". A remote-debugging switch opens the page to any program on the machine.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace velmaris::toolkit {

enum class SwitchSyntax {
  // Qt WebEngine on Linux: the variable split at spaces, nothing quoted.
  qt,
  // A Windows command line, split as CommandLineToArgvW splits it (quotes, backslashes).
  windows,
};

// `flags` without every switch whose name begins with "remote-debugging", however spelt (one
// dash or more, a slash on Windows, any case), and without its value when the value follows
// after a space; everything else as it was. An error when what is left still names
// remote-debugging (inside another switch's value, or quoted where Qt does not unquote): that
// cannot be taken out without guessing how the engine will read it.
[[nodiscard]] Result<std::string> without_remote_debugging(std::string_view flags,
                                                           SwitchSyntax syntax);

// Whether `text` names remote-debugging anywhere, in any case, with quotes and backslashes
// taken out first (so that no quoting hides it).
[[nodiscard]] bool mentions_remote_debugging(std::string_view text);

}  // namespace velmaris::toolkit
