#include "settings.h"

#include "text.h"

namespace velmaris::standin {

HRESULT Settings::put_UserAgent(LPCWSTR user_agent) {
  runtime_->transcript.write(call("put_UserAgent", {{"value", to_utf8(user_agent)}}));
  if (const auto failure = runtime_->knobs.failure("put_UserAgent")) return *failure;
  return user_agent == nullptr ? E_POINTER : S_OK;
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
