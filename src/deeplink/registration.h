// Registration of a desktop URL scheme for the current user, so that the system starts this
// program for links of that scheme. Rewritten at every start.
#pragma once

#include <string_view>

#include "base/error.h"

namespace velmaris::app {
struct BuiltInConfig;
}

namespace velmaris::deeplink {

// Windows: the four values under HKEY_CURRENT_USER\Software\Classes\<scheme>.
// Linux: the user's desktop entry and the scheme's default in mimeapps.list.
// Returns the first failure, with the operating system's code and message.
[[nodiscard]] Status register_scheme(const app::BuiltInConfig& config, std::string_view scheme);

}  // namespace velmaris::deeplink
