// Reaching the main window (label "main") from anywhere that holds an application handle.
#pragma once

#include <memory>
#include <string_view>

#include "toolkit/app_handle.h"
#include "toolkit/window.h"

namespace velmaris::window {

inline constexpr std::string_view main_window_label = "main";

// The main window if it exists and carries a web view; null otherwise, for instance after the
// window has been closed.
[[nodiscard]] std::shared_ptr<toolkit::Window> find_main_window(toolkit::AppHandle app);

// Brings `window` to the front: restored if minimized, shown, and given the focus. Failures are
// dropped: the next request still has a chance to help.
void bring_to_front(toolkit::Window& window);

}  // namespace velmaris::window
