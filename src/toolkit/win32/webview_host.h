// The WebView2 web view inside a native window: its environment and controller, which the
// runtime creates asynchronously, the settings and scripts applied before the first load, and
// the runtime's notifications turned into calls of the window's portable handlers.
#pragma once

#include <windows.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/error.h"
#include "toolkit/backend.h"
#include "toolkit/bridge.h"
#include "toolkit/win32/com.h"
#include "toolkit/win32/environment_start.h"
#include "toolkit/window.h"

namespace velmaris::toolkit::win32 {

// What the web view is set up with; taken from WindowOptions.
struct WebViewSettings {
  std::string label;
  std::string initial_address;
  std::string user_agent;
  // What the web view shows before the page paints; none: the runtime's white.
  std::optional<Rgb> background;
  std::vector<std::string> document_start_scripts;
  NavigationHandler on_navigation;
  DownloadRequestedHandler on_download_requested;
  DownloadFinishedHandler on_download_finished;
  PageShownHandler on_page_shown;
  LoadFailedHandler on_load_failed;
  PageProcessEndedHandler on_page_process_ended;
  // Developer tools (F12, Ctrl+Shift+I, "Inspect"); the permission requests' answers; the
  // context menu's entries.
  bool developer_tools = false;
  PermissionHandler on_permission_request;
  MenuEntryFilter context_menu_filter;
  // The page bridge: its document script is among `document_start_scripts`; its messages
  // arrive through WebMessageReceived and their requests go to `on_page_request`.
  std::optional<PageBridge> bridge;
  PageRequestHandler on_page_request;
  // The runtime could not create the web view, or it could not be set up completely. Called
  // at most once, from the message loop; the web view has been closed by then.
  std::function<void(const Error&)> on_failed;
};

// The bridge's transport in WebView2: chrome.webview's messages, strings both ways.
[[nodiscard]] std::string_view webview2_bridge_transport();

class WebViewHost : public std::enable_shared_from_this<WebViewHost> {
 public:
  // Creates the web view in `parent`'s client area once `environment` has come. Returns at
  // once; the web view exists once the runtime has answered, on this thread, from the message
  // loop. Until then navigations are kept and the last one is carried out first. `loader` must
  // outlive the host: after the runtime's browser process has ended, the next navigation
  // starts a new environment with it, on the same `user_data_folder`.
  [[nodiscard]] static std::shared_ptr<WebViewHost> start(
      HWND parent, std::shared_ptr<EnvironmentStart> environment, const WebView2Loader& loader,
      const std::filesystem::path& user_data_folder, WebViewSettings settings);

  explicit WebViewHost(HWND parent, WebViewSettings settings);
  WebViewHost(const WebViewHost&) = delete;
  WebViewHost& operator=(const WebViewHost&) = delete;
  ~WebViewHost();

  [[nodiscard]] Status navigate(std::string_view address);
  // The parent's client area changed size, or it was minimised (`visible` false).
  void fit_to_parent(bool visible);
  void parent_moved();
  // Gives the keyboard focus to the page; false while the web view does not exist yet.
  bool focus();
  // The parent window is going away: the web view closes and every notification stops.
  void close();

 private:
  [[nodiscard]] Status create_environment();
  HRESULT on_environment_created(HRESULT result, ICoreWebView2Environment* environment);
  void report_failure(const Error& error);
  // Lets go of the environment, controller and web view of a browser process that has ended.
  void drop_engine();
  HRESULT on_controller_created(HRESULT result, ICoreWebView2Controller* controller);
  Status configure();
  void set_default_background(const Rgb& colour);
  Status add_document_start_scripts();
  Status subscribe_events();
  void on_script_added(HRESULT result);
  void navigate_pending();

  HRESULT on_navigation_starting(ICoreWebView2NavigationStartingEventArgs* args);
  HRESULT on_new_window_requested(ICoreWebView2NewWindowRequestedEventArgs* args);
  HRESULT on_download_starting(ICoreWebView2DownloadStartingEventArgs* args);
  HRESULT on_download_state_changed(ICoreWebView2DownloadOperation* operation);
  HRESULT on_web_message(ICoreWebView2WebMessageReceivedEventArgs* args);
  HRESULT on_navigation_completed(ICoreWebView2NavigationCompletedEventArgs* args);
  HRESULT on_process_failed(ICoreWebView2ProcessFailedEventArgs* args);
  HRESULT on_permission_requested(ICoreWebView2PermissionRequestedEventArgs* args);
  HRESULT on_context_menu_requested(ICoreWebView2ContextMenuRequestedEventArgs* args);
  Status subscribe_context_menu();
  // Keeps a subscription for as long as the host lives, or passes its failure on.
  Status keep_registration(Result<EventRegistration> registration);

  HWND parent_;
  WebViewSettings settings_;
  const WebView2Loader* loader_ = nullptr;
  std::filesystem::path user_data_folder_;
  bool closed_ = false;
  // The browser process has ended; the next navigation sets up a new web view first.
  bool engine_lost_ = false;
  // A new web view is on its way after the browser process ended: a failure to set it up is
  // one more loss of the engine, not the end of the program.
  bool recreating_ = false;
  // The latest top-level navigation let through, by its id, with its address (the last
  // redirect's): NavigationCompleted tells only the id.
  std::optional<std::pair<UINT64, std::string>> navigation_;
  // The last navigation asked for before the web view could take it.
  std::optional<std::wstring> pending_address_;
  std::size_t scripts_pending_ = 0;
  bool scripts_settled_ = false;

  // Held until the runtime has answered.
  std::shared_ptr<EnvironmentStart> environment_start_;

  ComPtr<ICoreWebView2Environment> environment_;
  ComPtr<ICoreWebView2Controller> controller_;
  ComPtr<ICoreWebView2> webview_;
  // Declared last: unsubscribed first, while the objects above still exist.
  std::vector<EventRegistration> registrations_;
  // Running downloads and their end-of-download subscriptions.
  std::map<ICoreWebView2DownloadOperation*, EventRegistration> downloads_;
};

}  // namespace velmaris::toolkit::win32
