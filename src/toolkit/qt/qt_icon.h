// Window icons: the toolkit's RGBA image as a Qt icon.
#pragma once

#include <QIcon>

#include "base/error.h"
#include "toolkit/window.h"

namespace velmaris::toolkit::qt {

[[nodiscard]] Result<QIcon> to_qicon(const IconImage& image);

}  // namespace velmaris::toolkit::qt
