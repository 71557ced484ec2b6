// Deep-link routing: turns `velmaris` links into addresses of the web application and loads the
// first valid one into the main window.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "toolkit/app_handle.h"
#include "url/url.h"

namespace velmaris::deeplink {

// The router's own scheme word; it does not consult the configured desktop schemes.
inline constexpr std::string_view router_scheme = "velmaris";

// Examines `links` in order and loads the target of the first valid sign-in hand-off or shop
// return into the main window. Every other link is skipped silently; a list without a valid
// link issues no window request at all. At most one address is loaded per call.
void route_deep_links(toolkit::AppHandle app, const url::Url& app_origin,
                      std::span<const url::Url> links);

// The decoded value of the first application/x-www-form-urlencoded pair of the link's query
// whose decoded name is exactly `key`; later pairs of the same name are never looked at.
[[nodiscard]] std::optional<std::string> first_query_value(const url::Url& link,
                                                           std::string_view key);

// Restores, shows and focuses the main window, then loads `address` into it. Every failure is
// ignored; without a main window the address is dropped.
void show_in_main_window(toolkit::AppHandle app, const url::Url& address);

}  // namespace velmaris::deeplink
