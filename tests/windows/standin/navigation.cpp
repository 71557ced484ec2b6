#include "navigation.h"

#include <memory>
#include <utility>

#include "scripted_events.h"
#include "text.h"

namespace velmaris::standin {

namespace {

// https://learn.microsoft.com/en-us/microsoft-edge/webview2/reference/win32/icorewebview2navigationstartingeventargs
class NavigationStartingEventArgs final
    : public ComObject<NavigationStartingEventArgs,
                       Unimplemented<ICoreWebView2NavigationStartingEventArgs>> {
 public:
  NavigationStartingEventArgs(std::wstring uri, bool user_initiated, bool redirected,
                              std::uint64_t id)
      : uri_(std::move(uri)), user_initiated_(user_initiated), redirected_(redirected), id_(id) {}
  static constexpr const IID* kInterfaces[] = {&IID_ICoreWebView2NavigationStartingEventArgs};

  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return copy_out(uri_, uri); }
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* value) override {
    return answer(user_initiated_, value);
  }
  HRESULT STDMETHODCALLTYPE get_IsRedirected(BOOL* value) override {
    return answer(redirected_, value);
  }
  HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* value) override { return answer(cancel_, value); }
  HRESULT STDMETHODCALLTYPE put_Cancel(BOOL value) override {
    cancel_ = value != FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* id) override {
    if (id == nullptr) return E_POINTER;
    *id = id_;
    return S_OK;
  }

  [[nodiscard]] bool cancel() const { return cancel_; }

 private:
  static HRESULT answer(bool flag, BOOL* value) {
    if (value == nullptr) return E_POINTER;
    *value = flag ? TRUE : FALSE;
    return S_OK;
  }

  std::wstring uri_;
  bool user_initiated_;
  bool redirected_;
  std::uint64_t id_;
  bool cancel_ = false;
};

// https://learn.microsoft.com/en-us/microsoft-edge/webview2/reference/win32/icorewebview2navigationcompletedeventargs
// https://learn.microsoft.com/en-us/microsoft-edge/webview2/reference/win32/icorewebview2navigationcompletedeventargs2
class NavigationCompletedEventArgs final
    : public ComObject<NavigationCompletedEventArgs,
                       Unimplemented<ICoreWebView2NavigationCompletedEventArgs2>> {
 public:
  NavigationCompletedEventArgs(std::uint64_t id, std::optional<FailedCompletion> failure)
      : id_(id), failure_(failure) {}
  static constexpr const IID* kInterfaces[] = {&IID_ICoreWebView2NavigationCompletedEventArgs,
                                               &IID_ICoreWebView2NavigationCompletedEventArgs2};

  HRESULT STDMETHODCALLTYPE get_IsSuccess(BOOL* value) override {
    if (value == nullptr) return E_POINTER;
    *value = failure_ ? FALSE : TRUE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_WebErrorStatus(COREWEBVIEW2_WEB_ERROR_STATUS* value) override {
    if (value == nullptr) return E_POINTER;
    *value = failure_ ? failure_->status : COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* id) override {
    if (id == nullptr) return E_POINTER;
    *id = id_;
    return S_OK;
  }
  // "The HTTP status code of the navigation if it involved an HTTP request": a page that
  // loaded was answered with 200 here.
  HRESULT STDMETHODCALLTYPE get_HttpStatusCode(int* value) override {
    if (value == nullptr) return E_POINTER;
    *value = failure_ ? failure_->http_status : 200;
    return S_OK;
  }

 private:
  std::uint64_t id_;
  std::optional<FailedCompletion> failure_;
};

// NavigationCompleted "runs when the WebView has completely loaded (concurrently when
// body.onload runs) or loading stopped with error."
// https://learn.microsoft.com/en-us/microsoft-edge/webview2/reference/win32/icorewebview2#add_navigationcompleted
void complete(WebView& webview, const std::wstring& uri, std::uint64_t id,
              std::optional<FailedCompletion> failure) {
  auto args = make<NavigationCompletedEventArgs>(id, failure);
  webview.events().navigation_completed.raise(static_cast<ICoreWebView2*>(&webview), args.Get());
  Json line{{"event", "NavigationCompleted"},
            {"uri", to_utf8(uri)},
            {"navigationId", id},
            {"isSuccess", !failure}};
  if (failure) {
    line["webErrorStatus"] = static_cast<int>(failure->status);
    line["httpStatusCode"] = failure->http_status;
  }
  webview.runtime()->transcript.write(line);
}

struct Navigation {
  ComPtr<WebView> webview;
  NavigationRequest request;
  std::uint64_t id = 0;
  std::size_t redirects_done = 0;
  std::function<void()> done;
};

// NavigationStarting "is raised when the WebView main frame is requesting permission to
// navigate to a different URI. Redirects raise this event as well, and the navigation id is
// the same as the original one." Every top-level navigation raises it, the host's own Navigate
// calls included.
// https://learn.microsoft.com/en-us/microsoft-edge/webview2/reference/win32/icorewebview2#add_navigationstarting
void raise_starting(const std::shared_ptr<Navigation>& navigation) {
  WebView& webview = *navigation->webview.Get();
  const std::size_t step = navigation->redirects_done;
  const bool redirected = step > 0 || navigation->request.redirected;
  const std::wstring uri =
      step == 0 ? navigation->request.uri : navigation->request.redirects[step - 1];
  auto args = make<NavigationStartingEventArgs>(uri, navigation->request.user_initiated, redirected,
                                                navigation->id);
  webview.events().navigation_starting.raise(static_cast<ICoreWebView2*>(&webview), args.Get());

  // Answered before the handler returns: the args of this event offer no deferral.
  webview.runtime()->transcript.write(Json{{"event", "NavigationStarting"},
                                           {"uri", to_utf8(uri)},
                                           {"userInitiated", navigation->request.user_initiated},
                                           {"redirected", redirected},
                                           {"navigationId", navigation->id},
                                           {"cancel", args->cancel()}});
  // "If set, the navigation is not longer present and the content of the current page is
  // intact": a cancelled navigation loads nothing, neither this address nor a later redirect.
  // https://learn.microsoft.com/en-us/microsoft-edge/webview2/reference/win32/icorewebview2navigationstartingeventargs#get_cancel
  if (args->cancel()) {
    navigation->done();
    return;
  }
  if (step < navigation->request.redirects.size()) {
    // The server's answer comes later: the redirect is a new turn of the message loop.
    navigation->redirects_done = step + 1;
    webview.runtime()->tasks->post([navigation] { raise_starting(navigation); });
    return;
  }
  // The script's failure for this navigation, or the one every navigation meets for now.
  const std::optional<FailedCompletion> failure =
      navigation->request.failure ? navigation->request.failure : webview.navigation_failure();
  complete(webview, uri, navigation->id, failure);
  if (!failure) webview.loaded(uri);
  navigation->done();
}

// CoreWebView2WebErrorStatus's names, in the order of COREWEBVIEW2_WEB_ERROR_STATUS.
// https://learn.microsoft.com/en-us/dotnet/api/microsoft.web.webview2.core.corewebview2weberrorstatus
constexpr std::string_view kWebErrorStatusNames[] = {
    "Unknown",
    "CertificateCommonNameIsIncorrect",
    "CertificateExpired",
    "ClientCertificateContainsErrors",
    "CertificateRevoked",
    "CertificateIsInvalid",
    "ServerUnreachable",
    "Timeout",
    "ErrorHttpInvalidServerResponse",
    "ConnectionAborted",
    "ConnectionReset",
    "Disconnected",
    "CannotConnect",
    "HostNameNotResolved",
    "OperationCanceled",
    "RedirectFailed",
    "UnexpectedError",
    "ValidAuthenticationCredentialsRequired",
    "ValidProxyAuthenticationRequired",
};

COREWEBVIEW2_WEB_ERROR_STATUS web_error_status(const Json& line) {
  const auto field = line.find("webErrorStatus");
  if (field == line.end()) return COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN;
  if (field->is_number_integer()) {
    return static_cast<COREWEBVIEW2_WEB_ERROR_STATUS>(field->get<int>());
  }
  if (field->is_string()) {
    for (std::size_t i = 0; i < std::size(kWebErrorStatusNames); ++i) {
      if (kWebErrorStatusNames[i] == field->get_ref<const std::string&>()) {
        return static_cast<COREWEBVIEW2_WEB_ERROR_STATUS>(i);
      }
    }
  }
  return COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN;
}

}  // namespace

void start_navigation(const ComPtr<WebView>& webview, NavigationRequest request,
                      std::function<void()> done) {
  auto navigation = std::make_shared<Navigation>(Navigation{
      .webview = webview,
      .request = std::move(request),
      .id = webview->next_navigation_id(),
      .redirects_done = 0,
      .done = std::move(done),
  });
  raise_starting(navigation);
}

void raise_navigation_completed(const ComPtr<WebView>& webview, const Json& line, Done done) {
  std::optional<FailedCompletion> failure;
  if (!bool_field(line, "success")) {
    const auto http = line.find("httpStatusCode");
    failure = FailedCompletion{
        .status = web_error_status(line),
        .http_status = http != line.end() && http->is_number_integer() ? http->get<int>() : 0,
    };
  }
  if (line.contains("uri")) {
    NavigationRequest request{
        .uri = text_field(line, "uri"),
        .user_initiated = bool_field(line, "userInitiated"),
        .redirected = false,
        .redirects = {},
        .failure = failure,
    };
    start_navigation(webview, std::move(request), std::move(done));
    return;
  }
  webview->fail_navigations(failure);
  webview->runtime()->transcript.write(
      Json{{"event", "NavigationCompleted"}, {"navigations", failure ? "fail" : "load"}});
  done();
}

void raise_navigation_starting(const ComPtr<WebView>& webview, const Json& line, Done done) {
  NavigationRequest request{
      .uri = text_field(line, "uri"),
      .user_initiated = bool_field(line, "userInitiated"),
      .redirected = bool_field(line, "redirected"),
      .redirects = {},
      .failure = std::nullopt,
  };
  if (const auto redirects = line.find("redirects"); redirects != line.end()) {
    for (const auto& uri : *redirects) {
      if (uri.is_string()) request.redirects.push_back(to_wide(uri.get<std::string>()));
    }
  }
  start_navigation(webview, std::move(request), std::move(done));
}

}  // namespace velmaris::standin
