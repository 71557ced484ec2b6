// Registration of a desktop URL scheme for the current user, so that the system starts this
// program for links of that scheme. Rewritten at every start.
#pragma once

#include <string_view>

#include "base/error.h"
#include "toolkit/identity.h"

namespace velmaris::deeplink {

// Windows: the four values under HKEY_CURRENT_USER\Software\Classes\<scheme>.
// Linux: the user's desktop entry and the scheme's default in mimeapps.list.
// Returns the first failure, with the operating system's code and message.
// The identifier names the registration, the product name is what the desktop shows.
[[nodiscard]] Status register_scheme(const toolkit::AppIdentity& identity, std::string_view scheme);

}  // namespace velmaris::deeplink
