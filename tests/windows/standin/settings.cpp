#include "settings.h"

#include "text.h"

namespace velmaris::standin {

HRESULT Settings::put_UserAgent(LPCWSTR user_agent) {
  runtime_->transcript.write(call("put_UserAgent", {{"value", to_utf8(user_agent)}}));
  if (const auto failure = runtime_->knobs.failure("put_UserAgent")) return *failure;
  return user_agent == nullptr ? E_POINTER : S_OK;
}

}  // namespace velmaris::standin
