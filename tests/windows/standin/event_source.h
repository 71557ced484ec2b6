// The handlers of one event of one object: add_<Event>, remove_<Event>, and raising it.
#pragma once

#include <windows.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "com_object.h"
#include "webview2_sdk.h"

namespace velmaris::standin {

template <class Handler>
class EventSource {
 public:
  HRESULT add(Handler* handler, EventRegistrationToken* token) {
    if (handler == nullptr || token == nullptr) return E_POINTER;
    token->value = next_token_++;
    handlers_.emplace_back(token->value, ComPtr<Handler>(handler));
    return S_OK;
  }

  HRESULT remove(EventRegistrationToken token) {
    std::erase_if(handlers_, [&](const auto& entry) { return entry.first == token.value; });
    return S_OK;
  }

  // Calls every handler in the order they were added. A handler may add or remove handlers
  // (itself included); the call goes to those registered when the event was raised.
  template <class Sender, class Args>
  void raise(Sender* sender, Args* args) {
    const auto handlers = handlers_;
    for (const auto& [token, handler] : handlers) (void)handler->Invoke(sender, args);
  }

  void clear() { auto dropped = std::exchange(handlers_, {}); }

 private:
  std::vector<std::pair<std::int64_t, ComPtr<Handler>>> handlers_;
  std::int64_t next_token_ = 1;
};

}  // namespace velmaris::standin
