// A stop during start-up: one line on standard error, then the process ends at once.
#pragma once

#include <string_view>

namespace velmaris::toolkit {

// Ends the process without running destructors or exit notifications. Writing never fails
// the stop: a GUI process may have no standard error at all.
[[noreturn]] void stop_process(std::string_view line, int status = 1);

// What the stop of a failed set-up step starts with; the reason follows.
inline constexpr std::string_view kSetUpFailurePrefix = "Failed to setup app: ";

// The stop for a set-up step that failed: "Failed to setup app: " and the reason. Also for
// the part of building a window that a backend finishes later, from the run loop (the
// WebView2 web view): it belongs to the set-up step that asked for the window.
[[noreturn]] void stop_failed_setup(std::string_view reason);

}  // namespace velmaris::toolkit
