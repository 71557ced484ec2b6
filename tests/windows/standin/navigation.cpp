#include "navigation.h"

#include <memory>
#include <utility>

#include "navigation_args.h"
#include "scripted_events.h"
#include "text.h"

namespace velmaris::standin {

// NavigationCompleted "runs when the WebView has completely loaded (concurrently when
// body.onload runs) or loading stopped with error."
// https://learn.microsoft.com/en-us/microsoft-edge/webview2/reference/win32/icorewebview2#add_navigationcompleted
void complete_navigation(WebView& webview, const std::wstring& uri, std::uint64_t id,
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

// Answered before the handlers return: the args of this event offer no deferral.
bool raise_navigation_starting(WebView& webview, const std::wstring& uri, bool user_initiated,
                               bool redirected, std::uint64_t id) {
  auto args = make<NavigationStartingEventArgs>(uri, user_initiated, redirected, id);
  webview.events().navigation_starting.raise(static_cast<ICoreWebView2*>(&webview), args.Get());
  webview.runtime()->transcript.write(Json{{"event", "NavigationStarting"},
                                           {"uri", to_utf8(uri)},
                                           {"userInitiated", user_initiated},
                                           {"redirected", redirected},
                                           {"navigationId", id},
                                           {"cancel", args->cancel()}});
  return args->cancel();
}

namespace {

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
  const bool cancel = raise_navigation_starting(webview, uri, navigation->request.user_initiated,
                                                redirected, navigation->id);
  // "If set, the navigation is not longer present and the content of the current page is
  // intact": a cancelled navigation loads nothing, neither this address nor a later redirect.
  // https://learn.microsoft.com/en-us/microsoft-edge/webview2/reference/win32/icorewebview2navigationstartingeventargs#get_cancel
  if (cancel) {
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
  complete_navigation(webview, uri, navigation->id, failure);
  if (!failure) webview.loaded(uri);
  navigation->done();
}

COREWEBVIEW2_WEB_ERROR_STATUS web_error_status(const Json& line) {
  const auto field = line.find("webErrorStatus");
  if (field == line.end()) return COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN;
  if (field->is_number_integer()) {
    return static_cast<COREWEBVIEW2_WEB_ERROR_STATUS>(field->get<int>());
  }
  if (field->is_string()) {
    return web_error_status_named(field->get_ref<const std::string&>())
        .value_or(COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN);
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
