// The application identifier: the name of the program's per-user state (profile folders, the
// single-instance names, the desktop entry). The launcher needs it before any configuration
// record exists.
#pragma once

#include <string_view>

namespace velmaris::app {

inline constexpr std::string_view kIdentifier = "com.velmaris.desktop";

}  // namespace velmaris::app
