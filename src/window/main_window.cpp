#include "window/main_window.h"

#include <cstdio>
#include <utility>

#include "window/main_window_lookup.h"
#include "window/navigation_policy.h"
#include "window/recovery.h"
#include "window/zoom.h"

namespace velmaris::window {

Result<std::shared_ptr<toolkit::Window>> create_main_window(toolkit::AppHandle app,
                                                            MainWindowSettings settings) {
  toolkit::WindowOptions options;
  options.label = main_window_label;
  options.url = settings.start_address.href();
  options.title = "Velmaris";
  options.inner_size = {1440, 900};
  options.min_inner_size = toolkit::LogicalSize{1100, 700};
  options.user_agent = std::move(settings.user_agent);
  options.icon = std::move(settings.icon);
  options.background = toolkit::Rgb{.red = VELMARIS_APP_BACKGROUND_RED,
                                    .green = VELMARIS_APP_BACKGROUND_GREEN,
                                    .blue = VELMARIS_APP_BACKGROUND_BLUE};
  // The navigation and download policies are installed here, before the first load, so
  // that the start address itself passes the navigation policy.
  options.on_navigation = navigation_policy(app, settings.app_origin, settings.start_address,
                                            std::move(settings.open_externally));
  auto downloads =
      download_policy(std::move(settings.download_places), std::move(settings.reveal_in_folder));
  options.on_download_requested = std::move(downloads.requested);
  options.on_download_finished = std::move(downloads.finished);
  options.developer_tools = developer_tools_allowed(settings.build);
  options.context_menu_filter = [build = settings.build](toolkit::MenuEntry entry) {
    return menu_entry_offered(entry, build);
  };
  options.on_permission_request =
      [app_origin = settings.app_origin](const toolkit::PermissionRequest& request) {
        return permission_granted(request, app_origin);
      };
  // A click on a price alert or a reminder brings the window forward, as a hand-off does.
  options.on_notification_clicked = [app] {
    if (auto window = find_main_window(app)) bring_to_front(*window);
  };
  if (!settings.zoom_file.empty()) {
    auto zoom = std::make_shared<ZoomMemory>(std::move(settings.zoom_file));
    options.zoom_percent = zoom->percent();
    options.on_zoom = [zoom](toolkit::ZoomRequest request) { return zoom->apply(request); };
  }
  // After the policy: recovery hears only of navigations the policy let through.
  install_window_recovery(
      options, std::make_shared<WindowRecovery>(app, settings.app_origin, settings.start_address));
  if (settings.on_first_page_shown) {
    options.on_page_shown =
        [recovery = std::move(options.on_page_shown),
         first = std::move(settings.on_first_page_shown)](std::string_view address) mutable {
          if (recovery) recovery(address);
          if (first) std::exchange(first, nullptr)();
        };
  }
  return app.build_window(std::move(options));
}

std::string window_size_line(const Result<toolkit::PhysicalSize>& size) {
  if (!size) return "window: error: " + size.error().message;
  return "window: ok " + std::to_string(size->width) + " " + std::to_string(size->height);
}

void print_window_size(const toolkit::Window& window) {
  std::string line = window_size_line(window.inner_size());
  line.push_back('\n');
  // Unchecked on purpose: a windowed program usually has no one reading its output.
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

}  // namespace velmaris::window
