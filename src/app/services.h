// The three plug-in services of the program, each made by one factory so that start-up
// registers them by name without knowing their types.
#pragma once

#include <memory>

#include "toolkit/plugin.h"

namespace velmaris::app {

// "single-instance": keeps one running copy per user session.
[[nodiscard]] std::unique_ptr<toolkit::Plugin> make_single_instance_service();
// "opener": hands addresses and files to the operating system.
[[nodiscard]] std::unique_ptr<toolkit::Plugin> make_opener_service();
// "deep-link": takes `velmaris` links from the launch and from later launches.
[[nodiscard]] std::unique_ptr<toolkit::Plugin> make_deep_link_service();

}  // namespace velmaris::app
