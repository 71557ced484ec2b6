// The build settings that shape the configuration record, compiled in as constants (see the
// VELMARIS_* cache variables in the top-level CMakeLists.txt). Nothing is read at run time.
#pragma once

#include <string_view>

namespace velmaris::app {

// The https origin of the service's web application; own content in a production build.
[[nodiscard]] std::string_view front_end_origin_text();
// The development server's address.
[[nodiscard]] std::string_view development_address_text();
// True in a development build: own content is the development address's origin.
[[nodiscard]] bool is_development_build();

}  // namespace velmaris::app
