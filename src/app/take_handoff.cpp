#include "app/take_handoff.h"

#include "window/main_window_lookup.h"

namespace velmaris::app {

void take_handoff(toolkit::AppHandle app, deeplink::DeepLinkPlugin& intake,
                  const std::vector<std::string>& arguments) {
  intake.take_launch_links(app, arguments);
  if (auto window = window::find_main_window(app)) (void)window->set_focus();
}

}  // namespace velmaris::app
