#include "app/build_settings.h"

namespace velmaris::app {

// The front end lives on the fallback app origin's host (see window/app_origin.h).
std::string_view front_end_origin_text() { return VELMARIS_FALLBACK_APP_ORIGIN; }

std::string_view development_address_text() { return VELMARIS_DEVELOPMENT_ADDRESS; }

bool is_development_build() { return VELMARIS_DEVELOPMENT_BUILD != 0; }

}  // namespace velmaris::app
