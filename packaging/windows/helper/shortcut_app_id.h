// The AppUserModelID of a shortcut: the taskbar groups a program started from the shortcut, its
// pins and its jump list under this ID, which the program itself sets at start.
#pragma once

#include <string>

#include "base/error.h"

namespace velmaris::setup {

// Gives the existing shortcut file `shortcut` the ID `app_id` (System.AppUserModel.ID) and
// saves it. COM must be initialised on the calling thread.
[[nodiscard]] Status set_shortcut_app_id(const std::wstring& shortcut, const std::wstring& app_id);

}  // namespace velmaris::setup
