// Application-wide events: delivered synchronously, on the emitting thread, to every listener
// registered for the name, before `emit` returns.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace velmaris::toolkit {

using EventCallback = std::function<void(std::string_view payload_json)>;

class EventBus {
 public:
  void listen(std::string name, EventCallback callback);
  void emit(std::string_view name, std::string_view payload_json) const;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::vector<EventCallback>, std::less<>> listeners_;
};

}  // namespace velmaris::toolkit
