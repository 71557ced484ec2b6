// The app origin: where the web application is loaded from, chosen once per process.
#pragma once

#include <string_view>

#include "base/error.h"
#include "url/url.h"

namespace velmaris::window {

// The two built-in app-origin texts, compiled in from VELMARIS_PRIMARY_APP_ORIGIN and
// VELMARIS_FALLBACK_APP_ORIGIN. They live in app_origin_texts.cpp on their own so that a test
// build can link other texts into the same program.
[[nodiscard]] std::string_view primary_app_origin();
[[nodiscard]] std::string_view fallback_app_origin();

// The first of the two texts that parses as a URL, else an error. Only whether a text parses
// is tested; path, query and fragment never matter because `app_address` replaces them.
[[nodiscard]] Result<url::Url> resolve_app_origin(std::string_view primary,
                                                  std::string_view fallback);

// The app origin of this program, from the two built-in texts; the error "valid fallback app
// url" when neither parses.
[[nodiscard]] Result<url::Url> resolve_app_origin();

// The path of the start address on the app origin.
inline constexpr std::string_view start_path = "/dashboard";

}  // namespace velmaris::window
