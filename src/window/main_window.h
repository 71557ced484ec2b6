// Creating the main window, the one window of the shell, and reporting its size.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "toolkit/app_handle.h"
#include "toolkit/window.h"
#include "url/url.h"
#include "window/download_places.h"

namespace velmaris::window {

// Creates the main window and its web view and starts loading `start_address`. The navigation
// policy and the download policy (saving into `download_places`) are installed before the
// first load.
[[nodiscard]] Result<std::shared_ptr<toolkit::Window>> create_main_window(
    toolkit::AppHandle app, const url::Url& start_address, const url::Url& app_origin,
    const std::string& user_agent, DownloadPlaces download_places);

// "window: " followed by the inner size in physical pixels, or by the error.
[[nodiscard]] std::string window_size_line(const Result<toolkit::PhysicalSize>& size);

// Writes `window_size_line` of the window's inner size to standard output. A missing or
// closed standard output is not an error: the line is simply lost.
void print_window_size(const toolkit::Window& window);

}  // namespace velmaris::window
