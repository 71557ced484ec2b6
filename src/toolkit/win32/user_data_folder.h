// The web view's profile folder: `identifier` inside the user's local application-data folder
// (FOLDERID_LocalAppData), e.g. ...\AppData\Local\com.velmaris.desktop.
#pragma once

#include <filesystem>
#include <string_view>

#include "base/error.h"

namespace velmaris::toolkit::win32 {

// The folder, created together with any missing parents.
[[nodiscard]] Result<std::filesystem::path> prepare_user_data_folder(std::string_view identifier);

}  // namespace velmaris::toolkit::win32
