// Sends WM_CLOSE to a top-level window, as the system does when the user closes it:
//   post_close.exe CLASS TITLE
// Exits with 0 once the message is posted, 1 when no such window exists.
#include <windows.h>

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) return 2;
  HWND window = FindWindowW(argv[1], argv[2]);
  if (window == nullptr) return 1;
  return PostMessageW(window, WM_CLOSE, 0, 0) ? 0 : 1;
}
