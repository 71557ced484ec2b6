// Windows of the toolkit: what a window is built from, and the requests a window answers.
// Backends implement `Window`; portable code only ever sees this interface.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace velmaris::toolkit {

struct LogicalSize {
  double width = 0;
  double height = 0;
};

struct PhysicalSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// A top-level navigation of the window's web view, about to start. Sub-frame navigations are
// never presented. Returns true to let it proceed, false to cancel it before anything loads.
using NavigationHandler = std::function<bool(std::string_view address)>;

// A download is about to start. `destination` holds the web view's proposed full path and may
// be replaced. Returns true to allow the download.
using DownloadRequestedHandler =
    std::function<bool(std::string_view address, std::filesystem::path& destination)>;

// How a download ended, told the same way by every backend.
struct DownloadEnd {
  // The file the web view wrote: the destination the requested handler gave it, as the web
  // view reports it at the end.
  std::filesystem::path path;
  bool completed = false;
  // Why it did not complete, in the web view's words ("cancelled", "network failed", ...).
  std::string failure;
};

// A download ended: completed, or cancelled / interrupted.
using DownloadFinishedHandler =
    std::function<void(std::string_view address, const DownloadEnd& end)>;

// 32-bit RGBA pixels, rows top to bottom.
struct IconImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;
};

// Dropped files and other items always reach the page as HTML drag-and-drop: the toolkit
// raises no drag-and-drop events of its own, so there is nothing to switch.
struct WindowOptions {
  std::string label;
  std::string url;  // remote content, the serialized address
  std::string title;
  LogicalSize inner_size{800, 600};
  std::optional<LogicalSize> min_inner_size;
  std::string user_agent;  // empty: the engine's own
  NavigationHandler on_navigation;
  // Requests of the page to open a new window are always answered as handled without a
  // window: the shell never opens a second window.
  DownloadRequestedHandler on_download_requested;
  DownloadFinishedHandler on_download_finished;
  // Scripts run at document creation of top-level documents only, before the page's own.
  std::vector<std::string> document_start_scripts;
  std::optional<IconImage> icon;
};

class Window {
 public:
  virtual ~Window() = default;

  [[nodiscard]] virtual const std::string& label() const = 0;
  [[nodiscard]] virtual bool has_webview() const = 0;

  virtual Status unminimize() = 0;
  virtual Status show() = 0;
  virtual Status set_focus() = 0;
  // Closes the window as its close button does; closing the last window ends the program.
  virtual Status close() = 0;
  // Loads `address` into the web view; the navigation passes the window's navigation handler.
  virtual Status navigate(std::string_view address) = 0;
  [[nodiscard]] virtual Result<PhysicalSize> inner_size() const = 0;
};

}  // namespace velmaris::toolkit
