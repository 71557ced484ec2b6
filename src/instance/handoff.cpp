#include "instance/handoff.h"

#include <algorithm>

#include "base/utf.h"
#include "toolkit/input_limits.h"

namespace velmaris::instance {

std::string encode_handoff(std::string_view working_directory,
                           const std::vector<std::string>& arguments) {
  std::string text(working_directory);
  for (const auto& argument : arguments) {
    text.push_back('|');
    text.append(argument);
  }
  text.push_back('\0');
  return text;
}

std::optional<Handoff> decode_handoff(std::string_view bytes) {
  // The sender chooses the length (cbData of WM_COPYDATA reaches 4 GiB), so the search for the
  // NUL stops one byte past the limit.
  bytes = bytes.substr(0, toolkit::max_handoff_bytes + 1);
  if (const auto nul = bytes.find('\0'); nul != std::string_view::npos) {
    bytes = bytes.substr(0, nul);
  }
  if (bytes.size() > toolkit::max_handoff_bytes ||
      static_cast<std::size_t>(std::ranges::count(bytes, '|')) > toolkit::max_handoff_arguments) {
    return std::nullopt;
  }
  // Repair leaves every "|" where it is: it only replaces invalid sequences, and a "|" byte is
  // never part of one.
  const std::string text = base::repair_utf8(bytes);
  Handoff handoff;
  std::size_t start = 0;
  auto bar = text.find('|');
  handoff.working_directory = text.substr(0, bar);
  while (bar != std::string::npos) {
    start = bar + 1;
    bar = text.find('|', start);
    handoff.arguments.push_back(text.substr(start, bar == std::string::npos ? bar : bar - start));
  }
  return handoff;
}

}  // namespace velmaris::instance
