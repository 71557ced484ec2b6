// The web application's addresses that a deep link is delivered to. Each carries the link's
// one-time value in its query, so the window must never load one twice.
#pragma once

#include <string_view>

namespace velmaris::window {

inline constexpr std::string_view hand_off_path = "/api/auth/desktop/handoff";
inline constexpr std::string_view shop_return_path = "/dashboard/shop/return";

[[nodiscard]] constexpr bool is_deep_link_target_path(std::string_view path) {
  return path == hand_off_path || path == shop_return_path;
}

}  // namespace velmaris::window
