// The program's own single-instance callback.
#pragma once

#include <string>
#include <vector>

#include "toolkit/app_handle.h"

namespace velmaris::instance {

// Asks the main window, if there is one, to take the focus; a failure is ignored. It neither
// restores nor shows the window, and does not look at the arguments or the directory.
void instance_callback(toolkit::AppHandle app, const std::vector<std::string>& arguments,
                       const std::string& working_directory);

}  // namespace velmaris::instance
