#include <fstream>
#include <iterator>

#include "base/utf.h"
#include "deeplink/command_line.h"

namespace velmaris::deeplink {

std::vector<std::string> process_arguments() {
  // /proc/self/cmdline holds the arguments exactly as exec received them, each followed by a
  // NUL. Linux arguments are bytes: one that is not valid UTF-8 is converted lossily, each
  // invalid sequence becoming U+FFFD, so such a link fails the URL test instead of being
  // skipped in some other way.
  std::ifstream file("/proc/self/cmdline", std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  std::vector<std::string> arguments;
  std::size_t start = 0;
  while (start < bytes.size()) {
    auto end = bytes.find('\0', start);
    if (end == std::string::npos) end = bytes.size();
    arguments.push_back(base::repair_utf8(std::string_view(bytes).substr(start, end - start)));
    start = end + 1;
  }
  return arguments;
}

}  // namespace velmaris::deeplink
