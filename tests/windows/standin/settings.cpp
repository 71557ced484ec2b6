#include "settings.h"

#include "text.h"

namespace velmaris::standin {

HRESULT Settings::get_UserAgent(LPWSTR* user_agent) { return copy_out(user_agent_, user_agent); }

HRESULT Settings::put_UserAgent(LPCWSTR user_agent) {
  runtime_->transcript.write(call("put_UserAgent", {{"value", to_utf8(user_agent)}}));
  if (const auto failure = runtime_->knobs.failure("put_UserAgent")) return *failure;
  if (user_agent == nullptr) return E_POINTER;
  user_agent_ = user_agent;
  return S_OK;
}

}  // namespace velmaris::standin
