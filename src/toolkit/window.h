// Windows of the toolkit: what a window is built from, and the requests a window answers.
// Backends implement `Window`; portable code only ever sees this interface.
#pragma once

#include <chrono>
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

// The top-level document committed without error: a new document, or the same document under
// a new address (history.pushState, a fragment). Error pages of the engine are not reported.
using PageShownHandler = std::function<void(std::string_view address)>;

// Why a top-level load failed, as far as the shell cares.
enum class LoadFailureKind {
  // No answer from the server: refused, reset, name not resolved, timed out, offline, the
  // network changed underneath, a TLS or certificate failure.
  unreachable,
  // The server answered with an HTTP error status: the web application's own answer.
  answered,
  // Stopped, or replaced by another navigation.
  cancelled,
  // Refused by the engine itself (blocked, unsupported, unsafe).
  other,
};

struct LoadFailure {
  std::string address;
  LoadFailureKind kind = LoadFailureKind::other;
  // The engine's own words for it, with its code, for a log line.
  std::string reason;
};

using LoadFailedHandler = std::function<void(const LoadFailure&)>;

// How the engine process that ran the window's page ended, other than by a normal exit.
enum class PageProcessEnd {
  crashed,
  killed,
  unresponsive,
  // The engine's browser process itself ended: the toolkit sets up a new web view with the
  // same profile, scripts and handlers at the next navigation.
  engine_exited,
};

using PageProcessEndedHandler = std::function<void(PageProcessEnd end)>;

// The system reports that the network is reachable again after it was not.
using NetworkBackHandler = std::function<void()>;

// What a page may ask the engine for, in the toolkit's words; the backend names each native
// request one of these, and `other` for one it does not know.
enum class WebFeature {
  notifications,
  clipboard_read,
  clipboard_write,
  camera,
  microphone,
  geolocation,
  midi,
  screen_capture,
  pointer_lock,
  other,
};

// A page asks for a web feature. `origin_address` is the requesting frame's origin as the
// engine reports it, never as the page claims it.
struct PermissionRequest {
  std::string origin_address;
  WebFeature feature = WebFeature::other;
};

// Answers a permission request at once: true grants it, false denies it without a prompt.
using PermissionHandler = std::function<bool(const PermissionRequest&)>;

// An entry of the engine's context menu, in the toolkit's words; `other` for one the backend
// does not know.
enum class MenuEntry {
  undo,
  redo,
  cut,
  copy,
  paste,
  paste_and_match_style,
  select_all,
  copy_link,
  copy_image,
  copy_image_address,
  back,
  forward,
  reload,
  open_link_in_new_window,
  open_link_in_new_tab,
  save_link,
  save_image,
  save_page,
  view_page_source,
  inspect,
  other,
};

// True keeps the entry in the context menu, false removes it.
using MenuEntryFilter = std::function<bool(MenuEntry)>;

// The user clicked one of the page's notifications on the desktop; the page has heard of it.
using NotificationClickedHandler = std::function<void()>;

// The user asks to zoom the page: Ctrl +, Ctrl − and Ctrl 0, or Ctrl with the mouse wheel.
enum class ZoomRequest { zoom_in, zoom_out, reset };

// Answers a zoom request with the page's new zoom, in percent.
using ZoomHandler = std::function<int(ZoomRequest)>;

// 32-bit RGBA pixels, rows top to bottom.
struct IconImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;
};

// A colour, eight bits a channel.
struct Rgb {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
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
  // What became of top-level loads, the page's engine process and the network; all called on
  // the UI thread.
  PageShownHandler on_page_shown;
  LoadFailedHandler on_load_failed;
  PageProcessEndedHandler on_page_process_ended;
  NetworkBackHandler on_network_back;
  // Developer tools (the inspector, its keys and its context-menu entry, remote debugging).
  bool developer_tools = false;
  // Without a handler every permission request is denied without a prompt.
  PermissionHandler on_permission_request;
  // Without a filter the context menu keeps the engine's entries.
  MenuEntryFilter context_menu_filter;
  // The page's zoom, in percent, from the first load on. With a handler the window answers
  // the zoom keys and Ctrl with the wheel through it; without one the engine does as it does.
  // The WebView2 backend leaves both to the runtime, which zooms by itself.
  int zoom_percent = 100;
  ZoomHandler on_zoom;
  // Notifications the page may show (see on_permission_request) appear as the desktop's own.
  // The WebView2 backend leaves them to the runtime's toasts.
  NotificationClickedHandler on_notification_clicked;
  // Scripts run at document creation of top-level documents only, before the page's own.
  std::vector<std::string> document_start_scripts;
  std::optional<IconImage> icon;
  // What the window shows from its first moment until the page has painted; without it the
  // engine's white.
  std::optional<Rgb> background;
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
  // Runs `task` from the run loop once `delay` has passed, unless the window has closed by
  // then. Never runs it inside this call.
  virtual Status run_after(std::chrono::milliseconds delay, std::function<void()> task) = 0;
};

}  // namespace velmaris::toolkit
