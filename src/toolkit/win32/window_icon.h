// A window icon made from RGBA pixels.
#pragma once

#include "base/error.h"
#include "base/win32/handles.h"
#include "toolkit/window.h"

namespace velmaris::toolkit::win32 {

[[nodiscard]] Result<base::win32::UniqueIcon> create_icon(const IconImage& image);

}  // namespace velmaris::toolkit::win32
