#include "instance/instance_callback.h"

#include "window/main_window_lookup.h"

namespace velmaris::instance {

void instance_callback(toolkit::AppHandle app, const std::vector<std::string>&,
                       const std::string&) {
  if (auto window = window::find_main_window(app)) (void)window->set_focus();
}

}  // namespace velmaris::instance
