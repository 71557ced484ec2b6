#include "window/user_agent.h"

namespace velmaris::window {

std::string build_user_agent(const base::SemVer& version) {
  std::string agent(kBaseUserAgent);
  agent += ' ';
  agent += kUserAgentToken;
  agent += '/';
  agent += base::to_string(version);
  return agent;
}

}  // namespace velmaris::window
