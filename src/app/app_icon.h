// The application icon at 32 by 32 pixels, compiled in: the window icon of every window that
// sets none of its own. The pixels come from the same drawing as resources/icons/32x32.png.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace velmaris::app {

inline constexpr std::size_t kAppIconSize = 32;
inline constexpr std::size_t kAppIconBytes = kAppIconSize * kAppIconSize * 4;

// 8-bit RGBA, rows top to bottom, not premultiplied.
[[nodiscard]] std::span<const std::uint8_t, kAppIconBytes> app_icon_32_rgba();

}  // namespace velmaris::app
