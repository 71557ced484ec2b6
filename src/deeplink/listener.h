// The router's listener for "deep-link://new-url".
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "toolkit/app_handle.h"
#include "toolkit/events.h"
#include "url/url.h"

namespace velmaris::deeplink {

// The links of a payload: a JSON array whose every element is a string that parses as a URL.
// Nothing when any part fails (malformed JSON, not an array, a non-string element, a string
// that is not a URL, past `deep_link_payload_limits`): the payload is taken whole or not at all.
[[nodiscard]] std::optional<std::vector<url::Url>> parse_new_url_payload(std::string_view json);

// Routes the links of every well-formed payload with its own copies of the handle and the
// app origin; drops the rest silently.
[[nodiscard]] toolkit::EventCallback make_deep_link_listener(toolkit::AppHandle app,
                                                             url::Url app_origin);

}  // namespace velmaris::deeplink
