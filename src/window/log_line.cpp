#include "window/log_line.h"

#include <cstdio>
#include <utility>

namespace velmaris::window {

LogSink or_standard_error(LogSink sink) {
  if (sink) return sink;
  return [](std::string_view line) {
    // Unchecked on purpose: nobody may be reading standard error.
    std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
    std::fflush(stderr);
  };
}

}  // namespace velmaris::window
