// A toolkit window on Win32: a top-level window sized in logical pixels at its monitor's DPI,
// with a minimum client size, an icon, and a WebView2 web view filling its client area.
#pragma once

#include <windows.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "base/error.h"
#include "base/win32/handles.h"
#include "toolkit/window.h"

namespace velmaris::toolkit::win32 {

class NetworkWatch;
class WebViewHost;

inline constexpr const wchar_t* kWindowClassName = L"VelmarisWindow";

// The window class of every toolkit window, registered for the backend's lifetime.
class WindowClass {
 public:
  [[nodiscard]] static Result<std::unique_ptr<WindowClass>> register_class();
  WindowClass(const WindowClass&) = delete;
  WindowClass& operator=(const WindowClass&) = delete;
  ~WindowClass();

 private:
  explicit WindowClass(HINSTANCE instance) : instance_(instance) {}
  HINSTANCE instance_;
};

class NativeWindow final : public Window {
 public:
  // Creates the window, hidden, at its requested size. `on_destroyed` runs once, when the
  // window has been closed (by the user or the system).
  [[nodiscard]] static Result<std::shared_ptr<NativeWindow>> create(
      const WindowOptions& options, std::function<void()> on_destroyed);

  NativeWindow(const NativeWindow&) = delete;
  NativeWindow& operator=(const NativeWindow&) = delete;
  ~NativeWindow() override;

  [[nodiscard]] HWND handle() const { return window_.get(); }
  // The web view that fills the client area; set once, right after creation.
  void attach(std::shared_ptr<WebViewHost> webview);
  // Shows the window and gives it the focus, as a new window is.
  void show_first_time();
  // Calls `on_back` whenever the system reports the network reachable again, while the
  // window exists.
  void watch_network(NetworkBackHandler on_back);

  // Window
  [[nodiscard]] const std::string& label() const override { return label_; }
  [[nodiscard]] bool has_webview() const override;
  Status unminimize() override;
  Status show() override;
  Status set_focus() override;
  Status close() override;
  Status navigate(std::string_view address) override;
  [[nodiscard]] Result<PhysicalSize> inner_size() const override;
  Status run_after(std::chrono::milliseconds delay, std::function<void()> task) override;

 private:
  NativeWindow(std::string label, std::optional<LogicalSize> min_inner_size,
               std::function<void()> on_destroyed);
  static LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT handle_message(UINT message, WPARAM wparam, LPARAM lparam);
  void on_destroyed();
  [[nodiscard]] Status require_open() const;

  std::string label_;
  std::optional<LogicalSize> min_inner_size_;
  std::function<void()> on_destroyed_;
  base::win32::UniqueIcon icon_;
  // The client area's colour until the web view covers it; none: the class's.
  base::win32::UniqueBrush background_;
  std::shared_ptr<WebViewHost> webview_;
  std::unique_ptr<NetworkWatch> network_;
  // Tasks of run_after by their timer id; a timer runs once and is killed first.
  std::map<UINT_PTR, std::function<void()>> timers_;
  UINT_PTR next_timer_ = 1;
  // Last: destroyed first, while the members above are still there for its final messages.
  base::win32::UniqueWindow window_;
};

}  // namespace velmaris::toolkit::win32
