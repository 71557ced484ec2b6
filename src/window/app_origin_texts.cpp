#include "window/app_origin.h"

namespace velmaris::window {

std::string_view primary_app_origin() { return VELMARIS_PRIMARY_APP_ORIGIN; }

std::string_view fallback_app_origin() { return VELMARIS_FALLBACK_APP_ORIGIN; }

}  // namespace velmaris::window
