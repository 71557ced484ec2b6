#include "window/user_agent.h"

namespace velmaris::window {

std::string build_user_agent(const app::SemVer& version) {
  std::string agent(kBaseUserAgent);
  agent += ' ';
  agent += kUserAgentToken;
  agent += '/';
  agent += app::to_string(version);
  return agent;
}

}  // namespace velmaris::window
