#include "window/main_window.h"

#include <cstdio>

#include "app/built_in_config.h"
#include "window/download_policy.h"
#include "window/main_window_lookup.h"
#include "window/navigation_policy.h"
#include "window/recovery.h"

namespace velmaris::window {

Result<std::shared_ptr<toolkit::Window>> create_main_window(toolkit::AppHandle app,
                                                            const url::Url& start_address,
                                                            const url::Url& app_origin,
                                                            const std::string& user_agent,
                                                            DownloadPlaces download_places) {
  toolkit::WindowOptions options;
  options.label = main_window_label;
  options.url = start_address.href();
  options.title = "Velmaris";
  options.inner_size = {1440, 900};
  options.min_inner_size = toolkit::LogicalSize{1100, 700};
  options.user_agent = user_agent;
  // Dropped files reach the page as HTML drag-and-drop; the shell raises no events of its own.
  options.drag_drop_handler = false;
  // The window sets no icon of its own, so it gets the configuration's fallback icon.
  options.icon = app.config().fallback_window_icon;
  // The navigation and download policies are installed here, before the first load, so
  // that the start address itself passes the navigation policy.
  options.on_navigation = navigation_policy(app, app_origin, start_address);
  auto downloads = download_policy(app, std::move(download_places));
  options.on_download_requested = std::move(downloads.requested);
  options.on_download_finished = std::move(downloads.finished);
  // After the policy: recovery hears only of navigations the policy let through.
  install_window_recovery(options,
                          std::make_shared<WindowRecovery>(app, app_origin, start_address));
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
