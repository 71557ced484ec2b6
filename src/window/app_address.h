// Addresses of the web application, derived from the app origin.
#pragma once

#include <string_view>

#include "url/url.h"

namespace velmaris::window {

// The origin with its path replaced by `path` and with neither query nor fragment; scheme,
// user information, host and port stay. `origin` itself is left unchanged.
[[nodiscard]] url::Url app_address(const url::Url& origin, std::string_view path);

}  // namespace velmaris::window
