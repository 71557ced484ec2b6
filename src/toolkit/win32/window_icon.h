// A window icon made from RGBA pixels.
#pragma once

#include "toolkit/error.h"
#include "toolkit/win32/handles.h"
#include "toolkit/window.h"

namespace velmaris::toolkit::win32 {

[[nodiscard]] Result<UniqueIcon> create_icon(const IconImage& image);

}  // namespace velmaris::toolkit::win32
