// The program's own callback for a hand-off from a later copy.
#pragma once

#include <string>
#include <vector>

#include "deeplink/intake.h"
#include "toolkit/app_handle.h"

namespace velmaris::app {

// The arguments go to the deep-link service's `take_launch_links`; then the main window, if
// there is one, is asked to take the focus (a failure is ignored). The window is neither
// restored nor shown for it, and the working folder is not looked at.
void take_handoff(toolkit::AppHandle app, deeplink::DeepLinkPlugin& intake,
                  const std::vector<std::string>& arguments);

}  // namespace velmaris::app
