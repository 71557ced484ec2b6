// A running copy of the program that does not close: a window with the program's
// single-instance names that ignores WM_CLOSE, as a copy that hangs would. It prints "ready"
// once the window exists and runs until its process is ended.
#include <windows.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "app/identifier.h"
#include "instance/guard_names.h"

namespace {

// The names are ASCII.
std::wstring wide(std::string_view text) { return std::wstring(text.begin(), text.end()); }

LRESULT CALLBACK ignore_close(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_CLOSE) return 0;
  return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace

int main() {
  using namespace velmaris;
  const std::wstring class_name = wide(instance::handoff_window_class(app::kIdentifier));
  const std::wstring title = wide(instance::handoff_window_title(app::kIdentifier));
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = ignore_close;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.lpszClassName = class_name.c_str();
  if (RegisterClassExW(&window_class) == 0) return 1;
  HWND window = CreateWindowExW(WS_EX_TOOLWINDOW, class_name.c_str(), title.c_str(), WS_POPUP, 0, 0,
                                0, 0, nullptr, nullptr, window_class.hInstance, nullptr);
  if (window == nullptr) return 1;
  std::puts("ready");
  std::fflush(stdout);
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
  return 0;
}
