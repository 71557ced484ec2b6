#include "instance/handoff_limit.h"

#include <algorithm>

#include "instance/handoff.h"

namespace velmaris::instance {

FittedHandoff fit_handoff(std::string_view working_directory,
                          const std::vector<std::string>& arguments) {
  if (working_directory.size() > max_handoff_bytes) working_directory = {};
  std::size_t size = working_directory.size();
  // The text has no escapes: a "|" inside the folder or an argument counts as a separator too.
  std::size_t separators = static_cast<std::size_t>(std::ranges::count(working_directory, '|'));
  std::size_t kept = 0;
  for (const auto& argument : arguments) {
    // Each argument costs its separator and its bytes.
    const auto bars = 1 + static_cast<std::size_t>(std::ranges::count(argument, '|'));
    if (argument.size() + 1 > max_handoff_bytes - size ||
        bars > max_handoff_arguments - std::min(separators, max_handoff_arguments)) {
      break;
    }
    size += argument.size() + 1;
    separators += bars;
    ++kept;
  }
  if (kept == arguments.size()) return {encode_handoff(working_directory, arguments), 0};
  const std::vector<std::string> carried(arguments.begin(),
                                         arguments.begin() + static_cast<std::ptrdiff_t>(kept));
  return {encode_handoff(working_directory, carried), arguments.size() - kept};
}

}  // namespace velmaris::instance
