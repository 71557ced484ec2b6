#include "toolkit/stop.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace velmaris::toolkit {

void stop_process(std::string_view line, int status) {
  std::string text(line);
  text.push_back('\n');
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
  std::fflush(stdout);
  std::_Exit(status);
}

void stop_failed_setup(std::string_view reason) {
  stop_process(std::string(kSetUpFailurePrefix) + std::string(reason));
}

}  // namespace velmaris::toolkit
