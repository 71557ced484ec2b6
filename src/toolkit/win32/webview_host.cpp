#include "toolkit/win32/webview_host.h"

#include <utility>

#include "base/win32/wide_text.h"
#include "toolkit/win32/download_interrupt_reason.h"

namespace velmaris::toolkit::win32 {

namespace {

// WebView2 runs document-created scripts in every frame; ours are for top-level documents.
std::wstring top_level_only(std::string_view script) {
  return L"if (window === window.top) {\n" + base::win32::to_wide(script) + L"\n}";
}

}  // namespace

std::string_view webview2_bridge_transport() {
  return R"js(function (receive) {
  var webview = window.chrome && window.chrome.webview;
  if (!webview) return null;
  webview.addEventListener('message', function (event) {
    if (typeof event.data === 'string') receive(event.data);
  });
  return function (text) { webview.postMessage(text); };
})js";
}

std::shared_ptr<WebViewHost> WebViewHost::start(HWND parent,
                                                std::shared_ptr<EnvironmentStart> environment,
                                                WebViewSettings settings) {
  auto host = std::make_shared<WebViewHost>(parent, std::move(settings));
  host->environment_start_ = environment;
  // The runtime may answer after the window is gone: the handler holds the host weakly.
  std::weak_ptr<WebViewHost> weak = host;
  environment->when_completed([weak](HRESULT result, ICoreWebView2Environment* created) {
    if (auto self = weak.lock()) (void)self->on_environment_created(result, created);
  });
  return host;
}

WebViewHost::WebViewHost(HWND parent, WebViewSettings settings)
    : parent_(parent), settings_(std::move(settings)) {
  pending_address_ = base::win32::to_wide(settings_.initial_address);
}

WebViewHost::~WebViewHost() { close(); }

void WebViewHost::close() {
  if (closed_) return;
  closed_ = true;
  environment_start_.reset();
  downloads_.clear();
  registrations_.clear();
  if (controller_) controller_->Close();
  webview_.Reset();
  controller_.Reset();
  environment_.Reset();
}

void WebViewHost::report_failure(const Error& error) {
  if (closed_) return;
  close();
  if (settings_.on_failed) settings_.on_failed(error);
}

HRESULT WebViewHost::on_environment_created(HRESULT result, ICoreWebView2Environment* environment) {
  environment_start_.reset();
  if (closed_) return S_OK;
  if (FAILED(result)) {
    report_failure(hresult_error("could not create the WebView2 environment", result));
    return S_OK;
  }
  if (environment == nullptr) {
    report_failure(Error{"could not create the WebView2 environment: the runtime returned none"});
    return S_OK;
  }
  environment_ = environment;
  std::weak_ptr<WebViewHost> weak = weak_from_this();
  auto completed = make_handler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
      IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
      [weak](HRESULT result, ICoreWebView2Controller* controller) {
        auto self = weak.lock();
        return self ? self->on_controller_created(result, controller) : S_OK;
      });
  if (const HRESULT started = environment_->CreateCoreWebView2Controller(parent_, completed.Get());
      FAILED(started)) {
    report_failure(hresult_error("could not start creating the WebView2 controller", started));
  }
  return S_OK;
}

HRESULT WebViewHost::on_controller_created(HRESULT result, ICoreWebView2Controller* controller) {
  if (closed_) return S_OK;
  if (FAILED(result)) {
    report_failure(hresult_error("could not create the WebView2 controller", result));
    return S_OK;
  }
  if (controller == nullptr) {
    report_failure(Error{"could not create the WebView2 controller: the runtime returned none"});
    return S_OK;
  }
  controller_ = controller;
  if (const HRESULT got = controller_->get_CoreWebView2(webview_.GetAddressOf());
      FAILED(got) || !webview_) {
    report_failure(hresult_error("could not reach the web view of the WebView2 controller",
                                 FAILED(got) ? got : E_POINTER));
    return S_OK;
  }
  // Without the navigation handler in place nothing may load: a web view that cannot be set
  // up completely is closed rather than shown half-guarded, and the failure reported.
  if (auto status = configure(); !status) {
    report_failure(status.error());
    return S_OK;
  }
  fit_to_parent(!IsIconic(parent_));
  return S_OK;
}

Status WebViewHost::configure() {
  if (!settings_.user_agent.empty()) {
    ComPtr<ICoreWebView2Settings> base;
    if (auto status = check(webview_->get_Settings(base.GetAddressOf()), "web view settings");
        !status) {
      return status;
    }
    ComPtr<ICoreWebView2Settings2> settings;
    if (auto status = check(base->QueryInterface(IID_ICoreWebView2Settings2,
                                                 reinterpret_cast<void**>(settings.GetAddressOf())),
                            "web view settings (user agent)");
        !status) {
      return status;
    }
    if (auto status =
            check(settings->put_UserAgent(base::win32::to_wide(settings_.user_agent).c_str()),
                  "set the user agent");
        !status) {
      return status;
    }
  }
  // Dropped files and other items reach the page as HTML drag-and-drop: that is the
  // controller's default (AllowExternalDrop), and this backend has no handler of its own.
  if (auto status = subscribe_events(); !status) return status;
  return add_document_start_scripts();
}

Status WebViewHost::subscribe_events() {
  std::weak_ptr<WebViewHost> weak = weak_from_this();
  // NavigationStarting fires for top-level navigations only; frames have
  // FrameNavigationStarting, which the navigation handler is not meant to see.
  auto navigation =
      subscribe(webview_.Get(), &ICoreWebView2::add_NavigationStarting,
                &ICoreWebView2::remove_NavigationStarting,
                make_handler<ICoreWebView2NavigationStartingEventHandler>(
                    IID_ICoreWebView2NavigationStartingEventHandler,
                    [weak](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
                      auto self = weak.lock();
                      return self ? self->on_navigation_starting(args) : S_OK;
                    }),
                "subscribe to NavigationStarting");
  if (!navigation) return std::unexpected(navigation.error());
  registrations_.push_back(std::move(*navigation));

  auto new_window =
      subscribe(webview_.Get(), &ICoreWebView2::add_NewWindowRequested,
                &ICoreWebView2::remove_NewWindowRequested,
                make_handler<ICoreWebView2NewWindowRequestedEventHandler>(
                    IID_ICoreWebView2NewWindowRequestedEventHandler,
                    [weak](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) {
                      auto self = weak.lock();
                      return self ? self->on_new_window_requested(args) : S_OK;
                    }),
                "subscribe to NewWindowRequested");
  if (!new_window) return std::unexpected(new_window.error());
  registrations_.push_back(std::move(*new_window));

  ComPtr<ICoreWebView2_4> webview4;
  if (auto status =
          check(webview_->QueryInterface(IID_ICoreWebView2_4,
                                         reinterpret_cast<void**>(webview4.GetAddressOf())),
                "web view downloads");
      !status) {
    return status;
  }
  auto download =
      subscribe(webview4.Get(), &ICoreWebView2_4::add_DownloadStarting,
                &ICoreWebView2_4::remove_DownloadStarting,
                make_handler<ICoreWebView2DownloadStartingEventHandler>(
                    IID_ICoreWebView2DownloadStartingEventHandler,
                    [weak](ICoreWebView2*, ICoreWebView2DownloadStartingEventArgs* args) {
                      auto self = weak.lock();
                      return self ? self->on_download_starting(args) : S_OK;
                    }),
                "subscribe to DownloadStarting");
  if (!download) return std::unexpected(download.error());
  registrations_.push_back(std::move(*download));

  if (!settings_.bridge) return {};
  // WebMessageReceived carries what the top-level document posts; frames have their own event,
  // which stays unsubscribed.
  auto message =
      subscribe(webview_.Get(), &ICoreWebView2::add_WebMessageReceived,
                &ICoreWebView2::remove_WebMessageReceived,
                make_handler<ICoreWebView2WebMessageReceivedEventHandler>(
                    IID_ICoreWebView2WebMessageReceivedEventHandler,
                    [weak](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) {
                      auto self = weak.lock();
                      return self ? self->on_web_message(args) : S_OK;
                    }),
                "subscribe to WebMessageReceived");
  if (!message) return std::unexpected(message.error());
  registrations_.push_back(std::move(*message));
  return {};
}

HRESULT WebViewHost::on_web_message(ICoreWebView2WebMessageReceivedEventArgs* args) {
  CoTaskString message;
  CoTaskString source;
  // Only strings are bridge messages; the sender is the address the web view reports, never
  // what the message says about itself.
  if (FAILED(args->TryGetWebMessageAsString(message.put())) ||
      FAILED(args->get_Source(source.put())) || !webview_) {
    return S_OK;
  }
  const BridgeSender sender{settings_.label, settings_.label, base::win32::to_utf8(source.view())};
  const auto reply = settings_.bridge->handle(base::win32::to_utf8(message.view()), sender,
                                              settings_.on_page_request);
  // A reply that cannot be posted (the page went away meanwhile) is dropped with it.
  if (reply) (void)webview_->PostWebMessageAsString(base::win32::to_wide(*reply).c_str());
  return S_OK;
}

Status WebViewHost::add_document_start_scripts() {
  // The first navigation waits until every script is registered, so that the first document
  // already has them.
  scripts_pending_ = settings_.document_start_scripts.size();
  std::weak_ptr<WebViewHost> weak = weak_from_this();
  for (const auto& script : settings_.document_start_scripts) {
    auto added = make_handler<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>(
        IID_ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler,
        [weak](HRESULT result, LPCWSTR) {
          if (auto self = weak.lock()) self->on_script_added(result);
          return S_OK;
        });
    if (auto status = check(webview_->AddScriptToExecuteOnDocumentCreated(
                                top_level_only(script).c_str(), added.Get()),
                            "add a document script");
        !status) {
      return status;
    }
  }
  if (scripts_pending_ == 0) on_script_added(S_OK);
  return {};
}

void WebViewHost::on_script_added(HRESULT result) {
  // A document without the bridge or the link-click script would be a page the shell cannot
  // answer or guard: nothing loads.
  if (FAILED(result)) {
    report_failure(hresult_error("could not add a document script", result));
    return;
  }
  if (scripts_pending_ > 0) --scripts_pending_;
  if (scripts_pending_ > 0 || scripts_settled_) return;
  scripts_settled_ = true;
  navigate_pending();
}

void WebViewHost::navigate_pending() {
  if (closed_ || !webview_ || !scripts_settled_ || !pending_address_) return;
  const std::wstring address = std::exchange(pending_address_, std::nullopt).value();
  // A load that fails shows the web view's own error page; nothing to do here.
  (void)webview_->Navigate(address.c_str());
}

Status WebViewHost::navigate(std::string_view address) {
  if (closed_) return fail("the window has been closed");
  std::wstring wide = base::win32::to_wide(address);
  if (!webview_ || !scripts_settled_) {
    pending_address_ = std::move(wide);
    return {};
  }
  return check(webview_->Navigate(wide.c_str()), "navigate");
}

void WebViewHost::fit_to_parent(bool visible) {
  if (!controller_) return;
  // Hidden while minimised, so the page can throttle itself.
  controller_->put_IsVisible(visible ? TRUE : FALSE);
  if (!visible) return;
  RECT bounds{};
  if (GetClientRect(parent_, &bounds)) controller_->put_Bounds(bounds);
}

void WebViewHost::parent_moved() {
  if (controller_) controller_->NotifyParentWindowPositionChanged();
}

bool WebViewHost::focus() {
  return controller_ &&
         SUCCEEDED(controller_->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC));
}

HRESULT WebViewHost::on_navigation_starting(ICoreWebView2NavigationStartingEventArgs* args) {
  CoTaskString address;
  // An address that cannot be read cannot be judged: it does not load.
  if (FAILED(args->get_Uri(address.put()))) return args->put_Cancel(TRUE);
  const bool allow =
      !settings_.on_navigation || settings_.on_navigation(base::win32::to_utf8(address.view()));
  if (!allow) return args->put_Cancel(TRUE);
  return S_OK;
}

HRESULT WebViewHost::on_new_window_requested(ICoreWebView2NewWindowRequestedEventArgs* args) {
  // Handled, and no window supplied: the shell never opens a second window.
  return args->put_Handled(TRUE);
}

HRESULT WebViewHost::on_download_starting(ICoreWebView2DownloadStartingEventArgs* args) {
  ComPtr<ICoreWebView2DownloadOperation> operation;
  CoTaskString address;
  CoTaskString proposed;
  if (FAILED(args->get_DownloadOperation(operation.GetAddressOf())) || !operation ||
      FAILED(operation->get_Uri(address.put())) ||
      FAILED(args->get_ResultFilePath(proposed.put()))) {
    return args->put_Cancel(TRUE);
  }
  // Read before any path is set: the runtime's default folder and the name the download came
  // with, which is what the handler names the file from; the folder is not used.
  std::filesystem::path destination(proposed.view());
  if (settings_.on_download_requested &&
      !settings_.on_download_requested(base::win32::to_utf8(address.view()), destination)) {
    return args->put_Cancel(TRUE);
  }
  if (FAILED(args->put_ResultFilePath(destination.c_str()))) return args->put_Cancel(TRUE);

  std::weak_ptr<WebViewHost> weak = weak_from_this();
  auto state_changed = subscribe(operation.Get(), &ICoreWebView2DownloadOperation::add_StateChanged,
                                 &ICoreWebView2DownloadOperation::remove_StateChanged,
                                 make_handler<ICoreWebView2StateChangedEventHandler>(
                                     IID_ICoreWebView2StateChangedEventHandler,
                                     [weak](ICoreWebView2DownloadOperation* sender, IUnknown*) {
                                       auto self = weak.lock();
                                       return self ? self->on_download_state_changed(sender) : S_OK;
                                     }),
                                 "subscribe to the download's StateChanged");
  // Without it the download still runs; only its end goes unreported.
  if (state_changed) downloads_.emplace(operation.Get(), std::move(*state_changed));
  return S_OK;
}

HRESULT WebViewHost::on_download_state_changed(ICoreWebView2DownloadOperation* operation) {
  COREWEBVIEW2_DOWNLOAD_STATE state = COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS;
  if (FAILED(operation->get_State(&state)) || state == COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS) {
    return S_OK;
  }
  CoTaskString address;
  (void)operation->get_Uri(address.put());
  DownloadEnd end;
  // The path is reported whatever the state: it tells the handler which download ended.
  if (CoTaskString path; SUCCEEDED(operation->get_ResultFilePath(path.put()))) {
    end.path = std::filesystem::path(path.view());
  }
  end.completed = state == COREWEBVIEW2_DOWNLOAD_STATE_COMPLETED;
  if (!end.completed) {
    COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON reason = COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_NONE;
    (void)operation->get_InterruptReason(&reason);
    end.failure = describe_interrupt_reason(reason);
  }
  // The download has ended for good: stop listening before telling anyone, so the handler
  // cannot run twice for it.
  downloads_.erase(operation);
  if (settings_.on_download_finished)
    settings_.on_download_finished(base::win32::to_utf8(address.view()), end);
  return S_OK;
}

}  // namespace velmaris::toolkit::win32
