// Per-monitor DPI: the window is sized in logical pixels times its monitor's scale, and the
// process sees physical pixels. The newer DPI functions are looked up at run time because
// early Windows 10 releases lack some of them.
#pragma once

#include <windows.h>

#include "toolkit/window.h"

namespace velmaris::toolkit::win32 {

inline constexpr UINT kBaseDpi = 96;

// Per-monitor (v2) awareness for the process, set at run time rather than in the manifest.
// Fails harmlessly where the system lacks it or the awareness was already fixed.
void use_per_monitor_dpi_awareness();

[[nodiscard]] UINT window_dpi(HWND window);

// The outer window size whose client area is `client` logical pixels at `dpi`.
[[nodiscard]] SIZE window_size_for_client(LogicalSize client, UINT dpi, DWORD style,
                                          DWORD ex_style);

// `logical` pixels at `dpi`, rounded to the nearest physical pixel.
[[nodiscard]] LONG to_physical(double logical, UINT dpi);

}  // namespace velmaris::toolkit::win32
