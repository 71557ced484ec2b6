// A stop during start-up: one line on standard error, then the process ends at once.
#pragma once

#include <string_view>

namespace velmaris::toolkit {

// Ends the process without running destructors or exit notifications. Writing never fails
// the stop: a GUI process may have no standard error at all.
[[noreturn]] void stop_process(std::string_view line, int status = 1);

}  // namespace velmaris::toolkit
