#include "toolkit/win32/dpi.h"

#include <cmath>

namespace velmaris::toolkit::win32 {

namespace {

template <class Function>
Function user32_function(const char* name) {
  // user32 is loaded in every GUI process; the handle needs no release.
  HMODULE user32 = GetModuleHandleW(L"user32.dll");
  if (user32 == nullptr) return nullptr;
  return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(user32, name)));
}

}  // namespace

void use_per_monitor_dpi_awareness() {
  using SetAwareness = BOOL(WINAPI*)(DPI_AWARENESS_CONTEXT);
  if (auto set_awareness = user32_function<SetAwareness>("SetProcessDpiAwarenessContext")) {
    set_awareness(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
  }
}

UINT window_dpi(HWND window) {
  using GetDpi = UINT(WINAPI*)(HWND);
  static const auto get_dpi = user32_function<GetDpi>("GetDpiForWindow");
  const UINT dpi = get_dpi != nullptr ? get_dpi(window) : 0;
  return dpi != 0 ? dpi : kBaseDpi;
}

LONG to_physical(double logical, UINT dpi) {
  return static_cast<LONG>(std::lround(logical * dpi / kBaseDpi));
}

SIZE window_size_for_client(LogicalSize client, UINT dpi, DWORD style, DWORD ex_style) {
  RECT rect{0, 0, to_physical(client.width, dpi), to_physical(client.height, dpi)};
  using AdjustForDpi = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);
  static const auto adjust = user32_function<AdjustForDpi>("AdjustWindowRectExForDpi");
  if (adjust != nullptr) {
    adjust(&rect, style, FALSE, ex_style, dpi);
  } else {
    AdjustWindowRectEx(&rect, style, FALSE, ex_style);
  }
  return SIZE{rect.right - rect.left, rect.bottom - rect.top};
}

}  // namespace velmaris::toolkit::win32
