#include "webview.h"

#include <utility>

#include "engine_backend.h"
#include "navigation.h"
#include "script_runner.h"
#include "settings.h"
#include "text.h"

namespace velmaris::standin {

WebView::WebView(RuntimePtr runtime, std::unique_ptr<EngineLink> engine)
    : runtime_(std::move(runtime)),
      engine_(engine ? std::make_shared<EngineBackend>(*this, std::move(engine)) : nullptr),
      settings_(make<Settings>(
          runtime_, [weak = std::weak_ptr<EngineBackend>(engine_)](const std::wstring& user_agent) {
            if (const auto engine = weak.lock()) engine->user_agent(user_agent);
          })) {
  if (engine_) engine_->start();
}

WebView::~WebView() { close(); }

void WebView::close() {
  if (closed_) return;
  closed_ = true;
  if (engine_) std::exchange(engine_, nullptr)->shutdown();
  events_.clear();
  for (HWND popup : popups_) DestroyWindow(popup);
  popups_.clear();
}

HRESULT WebView::get_Settings(ICoreWebView2Settings** settings) {
  if (settings == nullptr) return E_POINTER;
  ComPtr<ICoreWebView2Settings> copy = settings_;
  *settings = copy.Detach();
  return S_OK;
}

// "The URI of the current top level document"; "about:blank" until a document has loaded.
// https://learn.microsoft.com/en-us/microsoft-edge/webview2/reference/win32/icorewebview2#get_source
HRESULT WebView::get_Source(LPWSTR* uri) { return copy_out(source_, uri); }

// "Cause a navigation of the top-level document to run to the specified URI." The navigation
// itself, NavigationStarting first, follows from the message loop.
// https://learn.microsoft.com/en-us/microsoft-edge/webview2/reference/win32/icorewebview2#navigate
HRESULT WebView::Navigate(LPCWSTR uri) {
  runtime_->transcript.write(call("Navigate", {{"uri", to_utf8(uri)}}));
  if (uri == nullptr) return E_POINTER;
  if (closed_) return kClosedResult;
  if (engine_) {
    engine_->navigate(uri);
    return S_OK;
  }
  ComPtr<WebView> self(this);
  NavigationRequest request;
  request.uri = uri;
  runtime_->tasks->post(
      [self, request = std::move(request)] { start_navigation(self, request, [] {}); });
  return S_OK;
}

// https://learn.microsoft.com/en-us/microsoft-edge/webview2/reference/win32/icorewebview2#add_navigationcompleted
HRESULT WebView::add_NavigationCompleted(ICoreWebView2NavigationCompletedEventHandler* handler,
                                         EventRegistrationToken* token) {
  runtime_->transcript.write(call("add_NavigationCompleted"));
  return events_.navigation_completed.add(handler, token);
}

HRESULT WebView::remove_NavigationCompleted(EventRegistrationToken token) {
  return events_.navigation_completed.remove(token);
}

// https://learn.microsoft.com/en-us/microsoft-edge/webview2/reference/win32/icorewebview2#add_processfailed
HRESULT WebView::add_ProcessFailed(ICoreWebView2ProcessFailedEventHandler* handler,
                                   EventRegistrationToken* token) {
  runtime_->transcript.write(call("add_ProcessFailed"));
  return events_.process_failed.add(handler, token);
}

HRESULT WebView::remove_ProcessFailed(EventRegistrationToken token) {
  return events_.process_failed.remove(token);
}

HRESULT WebView::add_NavigationStarting(ICoreWebView2NavigationStartingEventHandler* handler,
                                        EventRegistrationToken* token) {
  runtime_->transcript.write(call("add_NavigationStarting"));
  return events_.navigation_starting.add(handler, token);
}

HRESULT WebView::remove_NavigationStarting(EventRegistrationToken token) {
  return events_.navigation_starting.remove(token);
}

// The script is kept for every document created from now on; its id comes later, through the
// completion handler, from the message loop.
// https://learn.microsoft.com/en-us/microsoft-edge/webview2/reference/win32/icorewebview2#addscripttoexecuteondocumentcreated
HRESULT WebView::AddScriptToExecuteOnDocumentCreated(
    LPCWSTR script, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) {
  runtime_->transcript.write(
      call("AddScriptToExecuteOnDocumentCreated", {{"script", to_utf8(script)}}));
  if (script == nullptr) return E_POINTER;
  const std::uint64_t number = ++script_ids_;
  const std::wstring id = std::to_wstring(number);
  const HRESULT result =
      runtime_->knobs.failure("AddScriptToExecuteOnDocumentCreated").value_or(S_OK);
  if (engine_ && SUCCEEDED(result)) engine_->add_script(number, script);
  if (handler != nullptr) {
    ComPtr<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler> completed(handler);
    runtime_->tasks->post([completed, result, id] {
      (void)completed->Invoke(result, SUCCEEDED(result) ? id.c_str() : nullptr);
    });
  }
  return S_OK;
}

// "Run JavaScript code from the javascript parameter in the current top-level document
// rendered in the WebView"; the handler gets "the result of evaluating the provided
// JavaScript" as JSON. Scripted, there is no document to run it in.
// https://learn.microsoft.com/en-us/microsoft-edge/webview2/reference/win32/icorewebview2#executescript
HRESULT WebView::ExecuteScript(LPCWSTR script,
                               ICoreWebView2ExecuteScriptCompletedHandler* handler) {
  if (!engine_) return not_implemented("ExecuteScript");
  if (script == nullptr) return E_POINTER;
  runtime_->transcript.write(call("ExecuteScript", {{"script", to_utf8(script)}}));
  if (closed_) return kClosedResult;
  engine_->execute_script(++executed_scripts_, script,
                          ComPtr<ICoreWebView2ExecuteScriptCompletedHandler>(handler));
  return S_OK;
}

// https://learn.microsoft.com/en-us/microsoft-edge/webview2/reference/win32/icorewebview2#reload
HRESULT WebView::Reload() { return history_call("Reload", "reload"); }
// https://learn.microsoft.com/en-us/microsoft-edge/webview2/reference/win32/icorewebview2#stop
HRESULT WebView::Stop() { return history_call("Stop", "stop"); }
// https://learn.microsoft.com/en-us/microsoft-edge/webview2/reference/win32/icorewebview2#goback
HRESULT WebView::GoBack() { return history_call("GoBack", "goBack"); }
// https://learn.microsoft.com/en-us/microsoft-edge/webview2/reference/win32/icorewebview2#goforward
HRESULT WebView::GoForward() { return history_call("GoForward", "goForward"); }

HRESULT WebView::history_call(const char* method, const char* op) {
  if (!engine_) return not_implemented(method);
  runtime_->transcript.write(call(method));
  if (closed_) return kClosedResult;
  // The navigation it starts, if any, raises NavigationStarting as every other does.
  engine_->history(op);
  return S_OK;
}

HRESULT WebView::PostWebMessageAsJson(LPCWSTR json) {
  runtime_->transcript.write(call("PostWebMessageAsJson", {{"json", to_utf8(json)}}));
  if (json == nullptr) return E_POINTER;
  // https://learn.microsoft.com/en-us/microsoft-edge/webview2/reference/win32/icorewebview2#postwebmessageasjson
  if (engine_) engine_->post_message_json(json);
  return S_OK;
}

HRESULT WebView::PostWebMessageAsString(LPCWSTR message) {
  runtime_->transcript.write(call("PostWebMessageAsString", {{"message", to_utf8(message)}}));
  if (message == nullptr) return E_POINTER;
  // https://learn.microsoft.com/en-us/microsoft-edge/webview2/reference/win32/icorewebview2#postwebmessageasstring
  if (engine_) engine_->post_message_string(message);
  return S_OK;
}

HRESULT WebView::add_WebMessageReceived(ICoreWebView2WebMessageReceivedEventHandler* handler,
                                        EventRegistrationToken* token) {
  runtime_->transcript.write(call("add_WebMessageReceived"));
  return events_.web_message_received.add(handler, token);
}

HRESULT WebView::remove_WebMessageReceived(EventRegistrationToken token) {
  return events_.web_message_received.remove(token);
}

HRESULT WebView::add_NewWindowRequested(ICoreWebView2NewWindowRequestedEventHandler* handler,
                                        EventRegistrationToken* token) {
  runtime_->transcript.write(call("add_NewWindowRequested"));
  return events_.new_window_requested.add(handler, token);
}

HRESULT WebView::remove_NewWindowRequested(EventRegistrationToken token) {
  return events_.new_window_requested.remove(token);
}

HRESULT WebView::add_PermissionRequested(ICoreWebView2PermissionRequestedEventHandler* handler,
                                         EventRegistrationToken* token) {
  runtime_->transcript.write(call("add_PermissionRequested"));
  return events_.permission_requested.add(handler, token);
}

HRESULT WebView::remove_PermissionRequested(EventRegistrationToken token) {
  return events_.permission_requested.remove(token);
}

HRESULT WebView::add_ContextMenuRequested(ICoreWebView2ContextMenuRequestedEventHandler* handler,
                                          EventRegistrationToken* token) {
  runtime_->transcript.write(call("add_ContextMenuRequested"));
  return events_.context_menu_requested.add(handler, token);
}

HRESULT WebView::remove_ContextMenuRequested(EventRegistrationToken token) {
  return events_.context_menu_requested.remove(token);
}

HRESULT WebView::add_DownloadStarting(ICoreWebView2DownloadStartingEventHandler* handler,
                                      EventRegistrationToken* token) {
  runtime_->transcript.write(call("add_DownloadStarting"));
  return events_.download_starting.add(handler, token);
}

HRESULT WebView::remove_DownloadStarting(EventRegistrationToken token) {
  return events_.download_starting.remove(token);
}

void WebView::loaded(std::wstring uri) {
  source_ = std::move(uri);
  if (!closed_ && !engine_) ScriptRunner::of_process().start(ComPtr<WebView>(this));
}

void WebView::open_popup(const std::wstring& uri) {
  HWND popup =
      CreateWindowExW(0, L"STATIC", uri.c_str(), WS_OVERLAPPEDWINDOW | WS_VISIBLE, CW_USEDEFAULT,
                      CW_USEDEFAULT, 640, 480, nullptr, nullptr, nullptr, nullptr);
  if (popup != nullptr) popups_.push_back(popup);
}

}  // namespace velmaris::standin
