// The program path as the Windows scheme registration writes it.
#pragma once

#include <string_view>

namespace velmaris::deeplink {

// `path` without its extended-length prefix "\\?\" when what follows is an ordinary drive-letter
// path that is valid without it: at most 260 characters, only plain components (no "." or
// "..", none empty, none ending in a dot or a space) of at most 255 characters each, no
// reserved character and no reserved device name, so that the short form names the same file.
// Otherwise `path` unchanged (a UNC path, a device path, a long path keep the prefix they need).
[[nodiscard]] std::u16string_view without_redundant_extended_length_prefix(
    std::u16string_view path);

}  // namespace velmaris::deeplink
