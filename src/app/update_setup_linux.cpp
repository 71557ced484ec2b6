#include "app/link_for_next_start.h"

namespace velmaris::app {

bool update_setup_running(std::string_view) { return false; }

}  // namespace velmaris::app
