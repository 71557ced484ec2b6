// The Win32 backend has no fatal-message channel: its start-up failures come back as error
// values, so there is nothing to catch.
#include "toolkit/fatal_messages.h"

namespace velmaris::toolkit {

void stop_on_fatal_messages(std::string) {}

void restore_fatal_messages() {}

}  // namespace velmaris::toolkit
