// The real program started with no standard streams at all, as Explorer starts a GUI program:
// its start-up stop (no WebView2 runtime under Wine) must still end it with the failure status
// rather than trip over the missing standard error.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;

struct Found {
  DWORD process;
  HWND window;
};

HWND find_dialog_of(DWORD process) {
  Found found{process, nullptr};
  EnumWindows(
      [](HWND window, LPARAM out) -> BOOL {
        auto* found = reinterpret_cast<Found*>(out);
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        wchar_t title[32] = {};
        GetWindowTextW(window, title, 32);
        if (owner == found->process && std::wstring_view(title) == L"Error") {
          found->window = window;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found.window;
}

TEST(StopWithoutStandardStreams, EndsTheProgramWithTheFailureStatus) {
  std::wstring program;
  for (const char* c = VELMARIS_PROGRAM_PATH; *c != '\0'; ++c) program.push_back(*c);
  std::wstring command_line = L"\"" + program + L"\"";

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  // No handles at all: the child's GetStdHandle answers NULL for all three.
  startup.dwFlags = STARTF_USESTDHANDLES;
  PROCESS_INFORMATION started{};
  ASSERT_TRUE(CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, FALSE, 0,
                             nullptr, nullptr, &startup, &started))
      << "CreateProcessW failed: " << GetLastError();
  struct Closer {
    PROCESS_INFORMATION& info;
    ~Closer() {
      // Only if the test gave up on it: the program is ours to end.
      if (WaitForSingleObject(info.hProcess, 0) == WAIT_TIMEOUT)
        TerminateProcess(info.hProcess, 99);
      CloseHandle(info.hThread);
      CloseHandle(info.hProcess);
    }
  } closer{started};

  HWND dialog = nullptr;
  for (auto deadline = std::chrono::steady_clock::now() + 60s;
       dialog == nullptr && std::chrono::steady_clock::now() < deadline;) {
    std::this_thread::sleep_for(100ms);
    dialog = find_dialog_of(started.dwProcessId);
  }
  ASSERT_NE(dialog, nullptr) << "the missing-runtime dialog did not appear within 60 s";
  PostMessageW(dialog, WM_CLOSE, 0, 0);

  ASSERT_EQ(WaitForSingleObject(started.hProcess, 60'000), WAIT_OBJECT_0)
      << "the program did not end within 60 s of the dialog closing";
  DWORD status = 0;
  ASSERT_TRUE(GetExitCodeProcess(started.hProcess, &status));
  EXPECT_EQ(status, 1u) << "a start-up stop, not a crash";
}

}  // namespace
