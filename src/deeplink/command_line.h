// The process's own command line, read from the operating system (never from main's argv, so
// that plug-ins can read it where they initialise).
#pragma once

#include <string>
#include <vector>

namespace velmaris::deeplink {

// The arguments, program path first, as UTF-8. Text that is not valid in the platform's
// encoding is converted lossily (U+FFFD) rather than dropped; see the platform files.
[[nodiscard]] std::vector<std::string> process_arguments();

}  // namespace velmaris::deeplink
