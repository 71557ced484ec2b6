#include "toolkit/events.h"

namespace velmaris::toolkit {

void EventBus::listen(std::string name, EventCallback callback) {
  std::lock_guard lock(mutex_);
  listeners_[std::move(name)].push_back(std::move(callback));
}

void EventBus::emit(std::string_view name, std::string_view payload_json) const {
  // Listeners run without the lock so that one may listen or emit in turn.
  std::vector<EventCallback> targets;
  {
    std::lock_guard lock(mutex_);
    if (auto it = listeners_.find(name); it != listeners_.end()) targets = it->second;
  }
  for (const auto& callback : targets) callback(payload_json);
}

}  // namespace velmaris::toolkit
