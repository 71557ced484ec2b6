#include "toolkit/win32/native_window.h"

#include <algorithm>
#include <utility>

#include "base/win32/os_error.h"
#include "base/win32/wide_text.h"
#include "toolkit/win32/dpi.h"
#include "toolkit/win32/network_watch.h"
#include "toolkit/win32/webview_host.h"
#include "toolkit/win32/window_icon.h"

namespace velmaris::toolkit::win32 {

namespace {

constexpr DWORD kStyle = WS_OVERLAPPEDWINDOW;
constexpr DWORD kExStyle = 0;

}  // namespace

Result<std::unique_ptr<WindowClass>> WindowClass::register_class() {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.style = CS_HREDRAW | CS_VREDRAW;
  window_class.lpfnWndProc = DefWindowProcW;
  window_class.hInstance = instance;
  window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  window_class.lpszClassName = kWindowClassName;
  // Each window installs its own procedure once it knows its object (see create).
  if (RegisterClassExW(&window_class) == 0) {
    return std::unexpected(base::win32::last_os_error("could not register the window class"));
  }
  return std::unique_ptr<WindowClass>(new WindowClass(instance));
}

WindowClass::~WindowClass() { UnregisterClassW(kWindowClassName, instance_); }

NativeWindow::NativeWindow(std::string label, std::optional<LogicalSize> min_inner_size,
                           std::function<void()> on_destroyed)
    : label_(std::move(label)),
      min_inner_size_(min_inner_size),
      on_destroyed_(std::move(on_destroyed)) {}

Result<std::shared_ptr<NativeWindow>> NativeWindow::create(const WindowOptions& options,
                                                           std::function<void()> on_destroyed) {
  std::shared_ptr<NativeWindow> self(
      new NativeWindow(options.label, options.min_inner_size, std::move(on_destroyed)));
  HWND window =
      CreateWindowExW(kExStyle, kWindowClassName, base::win32::to_wide(options.title).c_str(),
                      kStyle, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr,
                      nullptr, GetModuleHandleW(nullptr), nullptr);
  if (window == nullptr)
    return std::unexpected(base::win32::last_os_error("could not create the window"));
  self->window_.reset(window);
  SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self.get()));
  SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&window_procedure));

  // The size follows the DPI of the monitor the system put the window on.
  const SIZE size =
      window_size_for_client(options.inner_size, window_dpi(window), kStyle, kExStyle);
  SetWindowPos(window, nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);

  if (options.background) {
    const auto& colour = *options.background;
    self->background_.reset(CreateSolidBrush(RGB(colour.red, colour.green, colour.blue)));
  }
  if (options.icon) {
    auto icon = create_icon(*options.icon);
    if (!icon) return std::unexpected(icon.error());
    self->icon_ = std::move(*icon);
    SendMessageW(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(self->icon_.get()));
    SendMessageW(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(self->icon_.get()));
  }
  return self;
}

NativeWindow::~NativeWindow() {
  if (!window_) return;
  // Dropped while still open (at exit, or when building it failed): no message may reach
  // this object any more, and it is not a close by the user.
  SetWindowLongPtrW(window_.get(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&DefWindowProcW));
  SetWindowLongPtrW(window_.get(), GWLP_USERDATA, 0);
  if (webview_) webview_->close();
  window_.reset();
}

void NativeWindow::attach(std::shared_ptr<WebViewHost> webview) { webview_ = std::move(webview); }

void NativeWindow::show_first_time() {
  ShowWindow(window_.get(), SW_SHOWNORMAL);
  UpdateWindow(window_.get());
}

void NativeWindow::watch_network(NetworkBackHandler on_back) {
  if (on_back) network_ = NetworkWatch::start(std::move(on_back));
}

LRESULT CALLBACK NativeWindow::window_procedure(HWND window, UINT message, WPARAM wparam,
                                                LPARAM lparam) {
  auto* self = reinterpret_cast<NativeWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (self == nullptr) return DefWindowProcW(window, message, wparam, lparam);
  return self->handle_message(message, wparam, lparam);
}

LRESULT NativeWindow::handle_message(UINT message, WPARAM wparam, LPARAM lparam) {
  HWND window = window_.get();
  switch (message) {
    case WM_GETMINMAXINFO:
      if (min_inner_size_) {
        const SIZE size =
            window_size_for_client(*min_inner_size_, window_dpi(window), kStyle, kExStyle);
        auto* limits = reinterpret_cast<MINMAXINFO*>(lparam);
        limits->ptMinTrackSize = POINT{size.cx, size.cy};
        return 0;
      }
      break;
    case WM_DPICHANGED: {
      // The system's suggestion keeps the logical size on the new monitor.
      const auto* suggested = reinterpret_cast<const RECT*>(lparam);
      SetWindowPos(window, nullptr, suggested->left, suggested->top,
                   suggested->right - suggested->left, suggested->bottom - suggested->top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_ERASEBKGND:
      // The web view takes its time to come; until it covers the client area, the page's
      // colour rather than the system's window colour.
      if (background_) {
        RECT client{};
        GetClientRect(window, &client);
        FillRect(reinterpret_cast<HDC>(wparam), &client, background_.get());
        return 1;
      }
      break;
    case WM_SIZE:
      if (webview_) webview_->fit_to_parent(wparam != SIZE_MINIMIZED);
      break;
    case WM_MOVE:
    case WM_MOVING:
      if (webview_) webview_->parent_moved();
      break;
    case WM_SETFOCUS:
      // Keyboard input belongs to the page once the window is active.
      if (webview_ && webview_->focus()) return 0;
      break;
    case WM_TIMER: {
      const auto timer = timers_.find(static_cast<UINT_PTR>(wparam));
      if (timer == timers_.end()) break;
      KillTimer(window, timer->first);
      // Out of the table before it runs: the task may schedule the next one.
      auto task = std::move(timer->second);
      timers_.erase(timer);
      task();
      return 0;
    }
    case WM_DESTROY:
      network_.reset();
      timers_.clear();
      if (webview_) webview_->close();
      break;
    case WM_NCDESTROY: {
      // The system has destroyed the window (closed by the user): forget the handle, then
      // report. Nothing of this object is touched after the report.
      (void)window_.release();
      SetWindowLongPtrW(window, GWLP_USERDATA, 0);
      auto on_destroyed = std::move(on_destroyed_);
      const LRESULT result = DefWindowProcW(window, message, wparam, lparam);
      if (on_destroyed) on_destroyed();
      return result;
    }
    default:
      break;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

Status NativeWindow::require_open() const {
  if (!window_) return fail("the window has been closed");
  return {};
}

bool NativeWindow::has_webview() const { return window_ && webview_; }

Status NativeWindow::unminimize() {
  if (auto status = require_open(); !status) return status;
  // Only a minimised window is restored: SW_RESTORE would also undo a maximised state.
  if (IsIconic(window_.get())) ShowWindow(window_.get(), SW_RESTORE);
  return {};
}

Status NativeWindow::show() {
  if (auto status = require_open(); !status) return status;
  ShowWindow(window_.get(), SW_SHOW);
  return {};
}

Status NativeWindow::set_focus() {
  if (auto status = require_open(); !status) return status;
  // The system may refuse the foreground to a process the user is not working with; it then
  // flashes the window's taskbar button instead.
  const bool foreground = SetForegroundWindow(window_.get()) != FALSE;
  if (!(webview_ && webview_->focus())) SetFocus(window_.get());
  if (!foreground) return fail("the system kept another window in the foreground");
  return {};
}

Status NativeWindow::close() {
  if (auto status = require_open(); !status) return status;
  // Posted, so the window closes from the run loop as after a click on its close button,
  // never inside the caller's own message handling.
  if (!PostMessageW(window_.get(), WM_CLOSE, 0, 0)) {
    return std::unexpected(base::win32::last_os_error("could not ask the window to close"));
  }
  return {};
}

Status NativeWindow::navigate(std::string_view address) {
  if (auto status = require_open(); !status) return status;
  if (!webview_) return fail("the window has no web view");
  return webview_->navigate(address);
}

Status NativeWindow::run_after(std::chrono::milliseconds delay, std::function<void()> task) {
  if (auto status = require_open(); !status) return status;
  const UINT_PTR id = next_timer_++;
  // A timer on the window's own messages: it goes with the window, and the task runs from
  // the message loop, never inside this call (USER_TIMER_MINIMUM for a zero delay).
  const auto milliseconds = static_cast<UINT>(
      std::max<std::chrono::milliseconds::rep>(delay.count(), USER_TIMER_MINIMUM));
  if (SetTimer(window_.get(), id, milliseconds, nullptr) == 0) {
    return std::unexpected(base::win32::last_os_error("could not start a timer"));
  }
  timers_.emplace(id, std::move(task));
  return {};
}

Result<PhysicalSize> NativeWindow::inner_size() const {
  if (auto status = require_open(); !status) return std::unexpected(status.error());
  RECT client{};
  if (!GetClientRect(window_.get(), &client)) {
    return std::unexpected(base::win32::last_os_error("could not read the window's client area"));
  }
  return PhysicalSize{static_cast<std::uint32_t>(client.right - client.left),
                      static_cast<std::uint32_t>(client.bottom - client.top)};
}

}  // namespace velmaris::toolkit::win32
