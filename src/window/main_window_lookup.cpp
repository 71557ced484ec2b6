#include "window/main_window_lookup.h"

namespace velmaris::window {

std::shared_ptr<toolkit::Window> find_main_window(toolkit::AppHandle app) {
  auto window = app.find_window(main_window_label);
  if (window == nullptr || !window->has_webview()) return nullptr;
  return window;
}

}  // namespace velmaris::window
