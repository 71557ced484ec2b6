// Start-up: assembling the application in its fixed order, and the set-up step.
#pragma once

#include "toolkit/app_handle.h"

namespace velmaris::app {

// Builds the application (services, set-up hook, configuration record) and hands the main
// thread to its run loop. Never returns: the process ends in the run loop, in the
// single-instance service, or with a stop.
[[noreturn]] void run_application();

// The set-up hook, run once when the run loop is ready: app origin, start address, user
// agent, main window, window-size line, deep links. The first error ends set-up.
[[nodiscard]] Status set_up_application(toolkit::AppHandle app);

}  // namespace velmaris::app
