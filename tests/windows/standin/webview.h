// The web view (ICoreWebView2 up to ICoreWebView2_11): what the host sets up before the first
// load, its navigations, and the events the host subscribes to. There is no page: a
// navigation that is not cancelled "loads" by becoming the web view's Source.
// https://learn.microsoft.com/en-us/microsoft-edge/webview2/reference/win32/icorewebview2
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "com_object.h"
#include "engine_link.h"
#include "event_source.h"
#include "runtime.h"
#include "unimplemented.h"

namespace velmaris::standin {

class EngineBackend;
class Settings;

// How a navigation that is not cancelled ends when it does not load: NavigationCompleted with
// IsSuccess FALSE, this WebErrorStatus and this HTTP status (0: no HTTP answer).
struct FailedCompletion {
  COREWEBVIEW2_WEB_ERROR_STATUS status = COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN;
  int http_status = 0;
};

// The events the host can subscribe to, raised by the stand-in's event code.
struct WebViewEvents {
  EventSource<ICoreWebView2NavigationStartingEventHandler> navigation_starting;
  EventSource<ICoreWebView2NewWindowRequestedEventHandler> new_window_requested;
  EventSource<ICoreWebView2WebMessageReceivedEventHandler> web_message_received;
  EventSource<ICoreWebView2DownloadStartingEventHandler> download_starting;
  EventSource<ICoreWebView2NavigationCompletedEventHandler> navigation_completed;
  EventSource<ICoreWebView2ProcessFailedEventHandler> process_failed;
  EventSource<ICoreWebView2PermissionRequestedEventHandler> permission_requested;
  EventSource<ICoreWebView2ContextMenuRequestedEventHandler> context_menu_requested;

  void clear() {
    navigation_completed.clear();
    process_failed.clear();
    navigation_starting.clear();
    new_window_requested.clear();
    web_message_received.clear();
    download_starting.clear();
    permission_requested.clear();
    context_menu_requested.clear();
  }
};

class WebView final : public ComObject<WebView, Unimplemented<ICoreWebView2_11>> {
 public:
  // With an engine link the web view is the engine's (engine_backend.h); without, scripted.
  WebView(RuntimePtr runtime, std::unique_ptr<EngineLink> engine);
  ~WebView();
  static constexpr const IID* kInterfaces[] = {
      &IID_ICoreWebView2,   &IID_ICoreWebView2_2,  &IID_ICoreWebView2_3, &IID_ICoreWebView2_4,
      &IID_ICoreWebView2_5, &IID_ICoreWebView2_6,  &IID_ICoreWebView2_7, &IID_ICoreWebView2_8,
      &IID_ICoreWebView2_9, &IID_ICoreWebView2_10, &IID_ICoreWebView2_11};

  // ICoreWebView2
  HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** settings) override;
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* uri) override;
  HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override;
  HRESULT STDMETHODCALLTYPE add_NavigationStarting(
      ICoreWebView2NavigationStartingEventHandler* handler, EventRegistrationToken* token) override;
  HRESULT STDMETHODCALLTYPE remove_NavigationStarting(EventRegistrationToken token) override;
  HRESULT STDMETHODCALLTYPE
  add_NavigationCompleted(ICoreWebView2NavigationCompletedEventHandler* handler,
                          EventRegistrationToken* token) override;
  HRESULT STDMETHODCALLTYPE remove_NavigationCompleted(EventRegistrationToken token) override;
  HRESULT STDMETHODCALLTYPE add_ProcessFailed(ICoreWebView2ProcessFailedEventHandler* handler,
                                              EventRegistrationToken* token) override;
  HRESULT STDMETHODCALLTYPE remove_ProcessFailed(EventRegistrationToken token) override;
  HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
      LPCWSTR script,
      ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) override;
  HRESULT STDMETHODCALLTYPE
  ExecuteScript(LPCWSTR script, ICoreWebView2ExecuteScriptCompletedHandler* handler) override;
  HRESULT STDMETHODCALLTYPE Reload() override;
  HRESULT STDMETHODCALLTYPE Stop() override;
  HRESULT STDMETHODCALLTYPE GoBack() override;
  HRESULT STDMETHODCALLTYPE GoForward() override;
  HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR json) override;
  HRESULT STDMETHODCALLTYPE PostWebMessageAsString(LPCWSTR message) override;
  HRESULT STDMETHODCALLTYPE add_WebMessageReceived(
      ICoreWebView2WebMessageReceivedEventHandler* handler, EventRegistrationToken* token) override;
  HRESULT STDMETHODCALLTYPE remove_WebMessageReceived(EventRegistrationToken token) override;
  HRESULT STDMETHODCALLTYPE add_NewWindowRequested(
      ICoreWebView2NewWindowRequestedEventHandler* handler, EventRegistrationToken* token) override;
  HRESULT STDMETHODCALLTYPE remove_NewWindowRequested(EventRegistrationToken token) override;
  HRESULT STDMETHODCALLTYPE
  add_PermissionRequested(ICoreWebView2PermissionRequestedEventHandler* handler,
                          EventRegistrationToken* token) override;
  HRESULT STDMETHODCALLTYPE remove_PermissionRequested(EventRegistrationToken token) override;
  // ICoreWebView2_4
  HRESULT STDMETHODCALLTYPE add_DownloadStarting(ICoreWebView2DownloadStartingEventHandler* handler,
                                                 EventRegistrationToken* token) override;
  HRESULT STDMETHODCALLTYPE remove_DownloadStarting(EventRegistrationToken token) override;
  // ICoreWebView2_11
  HRESULT STDMETHODCALLTYPE
  add_ContextMenuRequested(ICoreWebView2ContextMenuRequestedEventHandler* handler,
                           EventRegistrationToken* token) override;
  HRESULT STDMETHODCALLTYPE remove_ContextMenuRequested(EventRegistrationToken token) override;

  // The runtime's side.
  [[nodiscard]] const RuntimePtr& runtime() const { return runtime_; }
  [[nodiscard]] WebViewEvents& events() { return events_; }
  [[nodiscard]] const std::wstring& source() const { return source_; }
  // The engine's document is now at `uri`.
  void set_source(std::wstring uri) { source_ = std::move(uri); }
  [[nodiscard]] std::uint64_t next_navigation_id() { return ++navigation_ids_; }
  // From now on every navigation that is not cancelled ends with `failure` (the application
  // cannot be reached), or, with nothing, loads again.
  void fail_navigations(std::optional<FailedCompletion> failure) { failing_ = failure; }
  [[nodiscard]] const std::optional<FailedCompletion>& navigation_failure() const {
    return failing_;
  }
  // A navigation has completed: `uri` is the document now shown. The test's script starts
  // after the first.
  void loaded(std::wstring uri);
  // The popup the runtime opens for a new-window request that nobody handled.
  void open_popup(const std::wstring& uri);
  // The controller has been closed, or the browser process has ended: no event is raised
  // any more.
  void close();

 private:
  // Reload, Stop, GoBack and GoForward: the engine's op of that name; scripted, not offered.
  HRESULT history_call(const char* method, const char* op);

  RuntimePtr runtime_;
  // Shared with the calls in flight of its own handlers, which may close the web view.
  std::shared_ptr<EngineBackend> engine_;
  ComPtr<Settings> settings_;
  std::wstring source_ = L"about:blank";
  std::uint64_t navigation_ids_ = 0;
  std::uint64_t script_ids_ = 0;
  std::uint64_t executed_scripts_ = 0;
  bool closed_ = false;
  WebViewEvents events_;
  std::optional<FailedCompletion> failing_;
  std::vector<HWND> popups_;
};

}  // namespace velmaris::standin
