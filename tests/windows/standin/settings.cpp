#include "settings.h"

#include "text.h"

namespace velmaris::standin {

HRESULT Settings::put_UserAgent(LPCWSTR user_agent) {
  runtime_->transcript.write(call("put_UserAgent", {{"value", to_utf8(user_agent)}}));
  if (const auto failure = runtime_->knobs.failure("put_UserAgent")) return *failure;
  if (user_agent == nullptr) return E_POINTER;
  // "The user agent of the WebView": the header on the wire and navigator.userAgent.
  // https://learn.microsoft.com/en-us/microsoft-edge/webview2/reference/win32/icorewebview2settings2#put_useragent
  if (user_agent_set_) user_agent_set_(user_agent);
  return S_OK;
}

// Recorded only: the stand-in has no developer tools and no menu to show.
HRESULT Settings::put_AreDevToolsEnabled(BOOL enabled) {
  runtime_->transcript.write(call("put_AreDevToolsEnabled", {{"value", enabled != FALSE}}));
  return S_OK;
}

HRESULT Settings::put_AreDefaultContextMenusEnabled(BOOL enabled) {
  runtime_->transcript.write(
      call("put_AreDefaultContextMenusEnabled", {{"value", enabled != FALSE}}));
  return S_OK;
}

}  // namespace velmaris::standin
