// What a toolkit application is called: the name of its per-user state, the name the desktop
// shows, and its version.
#pragma once

#include <string>

namespace velmaris::toolkit {

struct AppIdentity {
  // Reverse-domain identifier: names the web view's profile folders and the desktop entry.
  std::string identifier;
  std::string product_name;
  std::string version;
};

}  // namespace velmaris::toolkit
