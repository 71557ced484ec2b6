#include "toolkit/win32/webview_host.h"

#include <utility>

#include "base/win32/wide_text.h"
#include "toolkit/win32/download_interrupt_reason.h"
#include "toolkit/win32/web_error_status.h"
#include "toolkit/win32/webview_offers.h"

namespace velmaris::toolkit::win32 {

namespace {

// WebView2 runs document-created scripts in every frame; ours are for top-level documents.
std::wstring top_level_only(std::string_view script) {
  return L"if (window === window.top) {\n" + base::win32::to_wide(script) + L"\n}";
}

// Subscribes the host's `on_event` to one of the web view's events (their sender is the web
// view). The handler holds the host weakly: the runtime's reference must not keep it alive.
template <class Source, class HandlerInterface, class Args>
Result<EventRegistration> subscribe_host(
    const std::weak_ptr<WebViewHost>& weak, Source* source,
    HRESULT (STDMETHODCALLTYPE Source::*add)(HandlerInterface*, EventRegistrationToken*),
    HRESULT (STDMETHODCALLTYPE Source::*remove)(EventRegistrationToken), const IID& iid,
    HRESULT (WebViewHost::*on_event)(Args*), std::string_view what) {
  return subscribe(source, add, remove,
                   make_handler<HandlerInterface>(iid,
                                                  [weak, on_event](ICoreWebView2*, Args* args) {
                                                    auto self = weak.lock();
                                                    return self ? (self.get()->*on_event)(args)
                                                                : S_OK;
                                                  }),
                   what);
}

}  // namespace

std::string_view webview2_bridge_transport() {
  // Unindented: it goes into every top-level document (bridge_script.js reads each reply as
  // JSON, so a message that is not the shell's reply text is dropped there).
  return R"js(function (receive) {
var w = window.chrome && chrome.webview;
if (!w) return null;
w.addEventListener('message', function (event) { receive(event.data); });
return function (text) { w.postMessage(text); };
})js";
}

std::shared_ptr<WebViewHost> WebViewHost::start(HWND parent,
                                                std::shared_ptr<EnvironmentStart> environment,
                                                const WebView2Loader& loader,
                                                const std::filesystem::path& user_data_folder,
                                                WebViewSettings settings) {
  auto host = std::make_shared<WebViewHost>(parent, std::move(settings));
  // Kept for a new environment on the same profile once the runtime's browser process ends.
  host->loader_ = &loader;
  host->user_data_folder_ = user_data_folder;
  host->environment_start_ = environment;
  // The runtime may answer after the window is gone: the handler holds the host weakly.
  std::weak_ptr<WebViewHost> weak = host;
  environment->when_completed([weak](HRESULT result, ICoreWebView2Environment* created) {
    if (auto self = weak.lock()) (void)self->on_environment_created(result, created);
  });
  return host;
}

Status WebViewHost::create_environment() {
  // The runtime may answer after the window is gone: the handlers hold the host weakly.
  std::weak_ptr<WebViewHost> weak = weak_from_this();
  auto completed = make_handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
      IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
      [weak](HRESULT result, ICoreWebView2Environment* environment) {
        auto self = weak.lock();
        return self ? self->on_environment_created(result, environment) : S_OK;
      });
  return loader_->create_environment(user_data_folder_, completed);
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
  if (recreating_) {
    // The window had a web view before: it waits for the next try, as after the loss itself.
    drop_engine();
    if (settings_.on_page_process_ended) {
      settings_.on_page_process_ended(PageProcessEnd::engine_exited);
    }
    return;
  }
  close();
  if (settings_.on_failed) settings_.on_failed(error);
}

void WebViewHost::drop_engine() {
  engine_lost_ = true;
  recreating_ = false;
  downloads_.clear();
  registrations_.clear();
  if (controller_) controller_->Close();
  webview_.Reset();
  controller_.Reset();
  environment_.Reset();
  scripts_pending_ = 0;
  scripts_settled_ = false;
  navigation_.reset();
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
  if (settings_.background) set_default_background(*settings_.background);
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

void WebViewHost::set_default_background(const Rgb& colour) {
  // A runtime before the controller's second version paints white; nothing else depends on it.
  ComPtr<ICoreWebView2Controller2> controller;
  if (FAILED(controller_->QueryInterface(IID_ICoreWebView2Controller2,
                                         reinterpret_cast<void**>(controller.GetAddressOf())))) {
    return;
  }
  (void)controller->put_DefaultBackgroundColor(
      COREWEBVIEW2_COLOR{.A = 255, .R = colour.red, .G = colour.green, .B = colour.blue});
}

Status WebViewHost::configure() {
  ComPtr<ICoreWebView2Settings> base;
  if (auto status = check(webview_->get_Settings(base.GetAddressOf()), "web view settings");
      !status) {
    return status;
  }
  // The runtime's default is on: a shipped program that forgot this would open DevTools.
  if (auto status = check(base->put_AreDevToolsEnabled(settings_.developer_tools ? TRUE : FALSE),
                          "set developer tools");
      !status) {
    return status;
  }
  if (!settings_.user_agent.empty()) {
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
  if (settings_.context_menu_filter) {
    if (auto status = subscribe_context_menu(); !status) {
      // A runtime without ContextMenuRequested (before ICoreWebView2_11) cannot leave entries
      // out: it shows no context menu rather than all of it.
      if (auto off =
              check(base->put_AreDefaultContextMenusEnabled(FALSE), "turn off the context menu");
          !off) {
        return off;
      }
    }
  }
  // Dropped files and other items reach the page as HTML drag-and-drop: that is the
  // controller's default (AllowExternalDrop), and this backend has no handler of its own.
  if (auto status = subscribe_events(); !status) return status;
  return add_document_start_scripts();
}

Status WebViewHost::subscribe_events() {
  const std::weak_ptr<WebViewHost> weak = weak_from_this();
  const auto keep = [this](Result<EventRegistration> registration) {
    return keep_registration(std::move(registration));
  };
  // NavigationStarting fires for top-level navigations only; frames have
  // FrameNavigationStarting, which the navigation handler is not meant to see.
  if (auto status = keep(
          subscribe_host(weak, webview_.Get(), &ICoreWebView2::add_NavigationStarting,
                         &ICoreWebView2::remove_NavigationStarting,
                         IID_ICoreWebView2NavigationStartingEventHandler,
                         &WebViewHost::on_navigation_starting, "subscribe to NavigationStarting"));
      !status) {
    return status;
  }
  if (auto status = keep(
          subscribe_host(weak, webview_.Get(), &ICoreWebView2::add_NewWindowRequested,
                         &ICoreWebView2::remove_NewWindowRequested,
                         IID_ICoreWebView2NewWindowRequestedEventHandler,
                         &WebViewHost::on_new_window_requested, "subscribe to NewWindowRequested"));
      !status) {
    return status;
  }
  if (auto status = keep(subscribe_host(
          weak, webview_.Get(), &ICoreWebView2::add_NavigationCompleted,
          &ICoreWebView2::remove_NavigationCompleted,
          IID_ICoreWebView2NavigationCompletedEventHandler, &WebViewHost::on_navigation_completed,
          "subscribe to NavigationCompleted"));
      !status) {
    return status;
  }
  if (auto status = keep(subscribe_host(
          weak, webview_.Get(), &ICoreWebView2::add_ProcessFailed,
          &ICoreWebView2::remove_ProcessFailed, IID_ICoreWebView2ProcessFailedEventHandler,
          &WebViewHost::on_process_failed, "subscribe to ProcessFailed"));
      !status) {
    return status;
  }

  ComPtr<ICoreWebView2_4> webview4;
  if (auto status =
          check(webview_->QueryInterface(IID_ICoreWebView2_4,
                                         reinterpret_cast<void**>(webview4.GetAddressOf())),
                "web view downloads");
      !status) {
    return status;
  }
  if (auto status = keep(subscribe_host(
          weak, webview4.Get(), &ICoreWebView2_4::add_DownloadStarting,
          &ICoreWebView2_4::remove_DownloadStarting, IID_ICoreWebView2DownloadStartingEventHandler,
          &WebViewHost::on_download_starting, "subscribe to DownloadStarting"));
      !status) {
    return status;
  }

  // Requests of frames arrive here too, with the frame's own address, unless a frame's own
  // PermissionRequested handles them, and this backend subscribes to none.
  if (auto status = keep(subscribe_host(
          weak, webview_.Get(), &ICoreWebView2::add_PermissionRequested,
          &ICoreWebView2::remove_PermissionRequested,
          IID_ICoreWebView2PermissionRequestedEventHandler, &WebViewHost::on_permission_requested,
          "subscribe to PermissionRequested"));
      !status) {
    return status;
  }

  if (!settings_.bridge) return {};
  // WebMessageReceived carries what the top-level document posts; frames have their own event,
  // which stays unsubscribed.
  return keep(subscribe_host(weak, webview_.Get(), &ICoreWebView2::add_WebMessageReceived,
                             &ICoreWebView2::remove_WebMessageReceived,
                             IID_ICoreWebView2WebMessageReceivedEventHandler,
                             &WebViewHost::on_web_message, "subscribe to WebMessageReceived"));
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
  recreating_ = false;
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
  if (engine_lost_) {
    // A new web view in the same profile, with the same settings, scripts and handlers,
    // which then carries out this navigation first.
    pending_address_ = std::move(wide);
    engine_lost_ = false;
    recreating_ = true;
    if (auto status = create_environment(); !status) report_failure(status.error());
    return {};
  }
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
  std::string text = base::win32::to_utf8(address.view());
  const bool allow = !settings_.on_navigation || settings_.on_navigation(text);
  if (!allow) return args->put_Cancel(TRUE);
  // Redirects keep the id: the address that completes is the last one seen.
  UINT64 id = 0;
  if (SUCCEEDED(args->get_NavigationId(&id))) navigation_.emplace(id, std::move(text));
  return S_OK;
}

HRESULT WebViewHost::on_navigation_completed(ICoreWebView2NavigationCompletedEventArgs* args) {
  UINT64 id = 0;
  BOOL success = FALSE;
  if (FAILED(args->get_NavigationId(&id)) || FAILED(args->get_IsSuccess(&success))) return S_OK;
  // Only the latest navigation let through counts; an older one was replaced anyway.
  if (!navigation_ || navigation_->first != id) return S_OK;
  const std::string address = std::exchange(navigation_, std::nullopt)->second;
  if (success) {
    if (settings_.on_page_shown) settings_.on_page_shown(address);
    return S_OK;
  }
  COREWEBVIEW2_WEB_ERROR_STATUS status = COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN;
  (void)args->get_WebErrorStatus(&status);
  int http_status = 0;
  ComPtr<ICoreWebView2NavigationCompletedEventArgs2> args2;
  if (SUCCEEDED(args->QueryInterface(IID_ICoreWebView2NavigationCompletedEventArgs2,
                                     reinterpret_cast<void**>(args2.GetAddressOf())))) {
    (void)args2->get_HttpStatusCode(&http_status);
  }
  if (settings_.on_load_failed)
    settings_.on_load_failed(load_failure(address, status, http_status));
  return S_OK;
}

// https://learn.microsoft.com/en-us/microsoft-edge/webview2/reference/win32/icorewebview2processfailedeventargs
// https://learn.microsoft.com/en-us/dotnet/api/microsoft.web.webview2.core.corewebview2processfailedkind
HRESULT WebViewHost::on_process_failed(ICoreWebView2ProcessFailedEventArgs* args) {
  COREWEBVIEW2_PROCESS_FAILED_KIND kind = COREWEBVIEW2_PROCESS_FAILED_KIND_UNKNOWN_PROCESS_EXITED;
  if (FAILED(args->get_ProcessFailedKind(&kind))) return S_OK;
  std::optional<PageProcessEnd> end;
  switch (kind) {
    case COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED:
      // "The WebView automatically moves to the Closed state. The app has to recreate a new
      // WebView to recover from this failure."
      drop_engine();
      end = PageProcessEnd::engine_exited;
      break;
    case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED:
      // The runtime shows an error page in a new render process; the page needs loading
      // again. It does not say whether the process crashed or was ended.
      end = PageProcessEnd::crashed;
      break;
    case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE:
      end = PageProcessEnd::unresponsive;
      break;
    default:
      // The GPU process the runtime starts again by itself; a frame's renderer, utilities and
      // helpers leave the page itself alive.
      break;
  }
  if (end && settings_.on_page_process_ended) settings_.on_page_process_ended(*end);
  return S_OK;
}

Status WebViewHost::subscribe_context_menu() {
  ComPtr<ICoreWebView2_11> webview11;
  if (auto status =
          check(webview_->QueryInterface(IID_ICoreWebView2_11,
                                         reinterpret_cast<void**>(webview11.GetAddressOf())),
                "web view context menu");
      !status) {
    return status;
  }
  return keep_registration(
      subscribe_host(weak_from_this(), webview11.Get(), &ICoreWebView2_11::add_ContextMenuRequested,
                     &ICoreWebView2_11::remove_ContextMenuRequested,
                     IID_ICoreWebView2ContextMenuRequestedEventHandler,
                     &WebViewHost::on_context_menu_requested, "subscribe to ContextMenuRequested"));
}

Status WebViewHost::keep_registration(Result<EventRegistration> registration) {
  if (!registration) return std::unexpected(registration.error());
  registrations_.push_back(std::move(*registration));
  return {};
}

// https://learn.microsoft.com/en-us/microsoft-edge/webview2/reference/win32/icorewebview2permissionrequestedeventargs
HRESULT WebViewHost::on_permission_requested(ICoreWebView2PermissionRequestedEventArgs* args) {
  CoTaskString address;
  COREWEBVIEW2_PERMISSION_KIND kind = COREWEBVIEW2_PERMISSION_KIND_UNKNOWN_PERMISSION;
  // A request that cannot be read cannot be judged: it is denied, never left to the prompt.
  if (FAILED(args->get_Uri(address.put())) || FAILED(args->get_PermissionKind(&kind)) ||
      !settings_.on_permission_request) {
    return args->put_State(COREWEBVIEW2_PERMISSION_STATE_DENY);
  }
  const PermissionRequest request{.origin_address = base::win32::to_utf8(address.view())};
  bool granted = true;
  for (const WebFeature feature : web_features_of(kind)) {
    PermissionRequest one = request;
    one.feature = feature;
    granted = granted && settings_.on_permission_request(one);
  }
  return args->put_State(granted ? COREWEBVIEW2_PERMISSION_STATE_ALLOW
                                 : COREWEBVIEW2_PERMISSION_STATE_DENY);
}

// https://learn.microsoft.com/en-us/microsoft-edge/webview2/reference/win32/icorewebview2contextmenurequestedeventargs
HRESULT WebViewHost::on_context_menu_requested(ICoreWebView2ContextMenuRequestedEventArgs* args) {
  ComPtr<ICoreWebView2ContextMenuItemCollection> items;
  // A menu that cannot be read, or not filtered completely, is not shown at all: handled,
  // with nothing shown. Otherwise the runtime shows what is left of it.
  if (FAILED(args->get_MenuItems(items.GetAddressOf())) || !items ||
      !filter_menu_items(*items.Get(), settings_.context_menu_filter)) {
    return args->put_Handled(TRUE);
  }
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
