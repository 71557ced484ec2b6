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
  webview.runtime()->transcript.write(Json{{"event", "NavigationCompleted"},
                                           {"uri", to_utf8(uri)},
                                           {"navigationId", navigation->id},
                                           {"isSuccess", true}});
  webview.loaded(uri);
  navigation->done();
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

void raise_navigation_starting(const ComPtr<WebView>& webview, const Json& line, Done done) {
  NavigationRequest request{
      .uri = text_field(line, "uri"),
      .user_initiated = bool_field(line, "userInitiated"),
      .redirected = bool_field(line, "redirected"),
      .redirects = {},
  };
  if (const auto redirects = line.find("redirects"); redirects != line.end()) {
    for (const auto& uri : *redirects) {
      if (uri.is_string()) request.redirects.push_back(to_wide(uri.get<std::string>()));
    }
  }
  start_navigation(webview, std::move(request), std::move(done));
}

}  // namespace velmaris::standin
