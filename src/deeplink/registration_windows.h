// The Windows scheme registration's parts, for the Windows tests: where the program is, and
// the registry layout written under a root key.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

#include "base/error.h"

namespace velmaris::deeplink {

// The running program's full path as the system reports it, without the extended-length
// prefix where the plain path is valid, every unpaired surrogate replaced by U+FFFD.
[[nodiscard]] Result<std::string> registered_executable_path();

// The three keys and four values of a scheme under `root` (HKEY_CURRENT_USER in the program),
// in the order Windows documents them, each key closed right after its values are written.
[[nodiscard]] Status write_scheme_keys(HKEY root, std::string_view identifier,
                                       std::string_view scheme, std::string_view executable);

}  // namespace velmaris::deeplink
