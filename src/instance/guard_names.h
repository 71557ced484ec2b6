// The names two copies of the program meet through, formed from the application identifier:
// the first copy's mutex and the class and title of its hand-off window. The Windows setup
// finds a running copy by the same window names.
#pragma once

#include <string>
#include <string_view>

namespace velmaris::instance {

[[nodiscard]] inline std::string handoff_window_class(std::string_view identifier) {
  return std::string(identifier) + "-sic";
}

[[nodiscard]] inline std::string handoff_window_title(std::string_view identifier) {
  return std::string(identifier) + "-siw";
}

[[nodiscard]] inline std::string instance_mutex_name(std::string_view identifier) {
  return std::string(identifier) + "-sim";
}

}  // namespace velmaris::instance
