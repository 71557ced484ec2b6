// Holds the named mutex the updater's setup holds while it runs, as the setup would:
//   hold_update_mutex NAME
// prints "held" once it holds it, and lets go when its standard input ends (the test closes it,
// or ends the helper with its own hard timeout).
#include <windows.h>

#include <cstdio>

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) return 2;
  HANDLE mutex = CreateMutexW(nullptr, FALSE, argv[1]);
  if (mutex == nullptr) return 1;
  std::puts("held");
  std::fflush(stdout);
  char byte = 0;
  DWORD read = 0;
  while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), &byte, 1, &read, nullptr) && read != 0) {
  }
  CloseHandle(mutex);
  return 0;
}
