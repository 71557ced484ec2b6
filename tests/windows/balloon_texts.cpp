// Prints the text of every balloon tip the desktop shows, one per line in UTF-8: how a check
// sees a notification-area balloon under Wine, whose shell draws it as a tooltip window.
// WM_GETTEXT is sent, not read from the window, since the tooltip keeps its text itself; the
// system carries it across processes.
#include <windows.h>
// After windows.h, which it builds on.
#include <commctrl.h>

#include <cstdio>
#include <string>

namespace {

BOOL CALLBACK print_balloon(HWND window, LPARAM) {
  wchar_t class_name[64] = L"";
  GetClassNameW(window, class_name, 64);
  if (lstrcmpW(class_name, TOOLTIPS_CLASSW) != 0 || !IsWindowVisible(window) ||
      (GetWindowLongW(window, GWL_STYLE) & TTS_BALLOON) == 0) {
    return TRUE;
  }
  wchar_t text[1024] = L"";
  DWORD_PTR copied = 0;
  if (!SendMessageTimeoutW(window, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(text),
                           SMTO_ABORTIFHUNG, 5000, &copied)) {
    return TRUE;
  }
  char utf8[4096] = "";
  WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8, sizeof utf8, nullptr, nullptr);
  std::printf("%s\n", utf8);
  return TRUE;
}

}  // namespace

int main() {
  EnumWindows(print_balloon, 0);
  return std::fflush(stdout) == 0 ? 0 : 1;
}
