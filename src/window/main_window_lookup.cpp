#include "window/main_window_lookup.h"

namespace velmaris::window {

std::shared_ptr<toolkit::Window> find_main_window(toolkit::AppHandle app) {
  auto window = app.find_window(main_window_label);
  if (window == nullptr || !window->has_webview()) return nullptr;
  return window;
}

void bring_to_front(toolkit::Window& window) {
  // The focus request acts only on a window that is visible and not minimized, hence the
  // order.
  (void)window.unminimize();
  (void)window.show();
  (void)window.set_focus();
}

}  // namespace velmaris::window
