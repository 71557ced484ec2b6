// Creating the main window, the one window of the shell, and reporting its size.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "toolkit/app_handle.h"
#include "toolkit/window.h"
#include "url/url.h"
#include "window/download_places.h"
#include "window/download_policy.h"
#include "window/navigation_policy.h"
#include "window/window_offers.h"

namespace velmaris::window {

// What the main window is made with.
struct MainWindowSettings {
  url::Url start_address;
  url::Url app_origin;
  std::string user_agent;
  // The window sets no icon of its own, so it shows the application's.
  toolkit::IconImage icon;
  // Where addresses the window does not load, and finished downloads, are handed on.
  OpenExternally open_externally;
  RevealInFolder reveal_in_folder;
  DownloadPlaces download_places;
  // Decides developer tools and the context menu's entries.
  BuildKind build = BuildKind::release;
  // Where the page's zoom is remembered; empty: the zoom starts at 100 % and is not kept.
  std::filesystem::path zoom_file;
  // Called once, from the run loop, when the first page has been shown: work that must stay off
  // the start-up path begins here.
  std::function<void()> on_first_page_shown;
};

// Creates the main window and its web view and starts loading the start address. The
// navigation policy, the download policy and the window's offers (developer tools, context
// menu, web permissions) are installed before the first load.
[[nodiscard]] Result<std::shared_ptr<toolkit::Window>> create_main_window(
    toolkit::AppHandle app, MainWindowSettings settings);

// "window: " followed by the inner size in physical pixels, or by the error.
[[nodiscard]] std::string window_size_line(const Result<toolkit::PhysicalSize>& size);

// Writes `window_size_line` of the window's inner size to standard output. A missing or
// closed standard output is not an error: the line is simply lost.
void print_window_size(const toolkit::Window& window);

}  // namespace velmaris::window
