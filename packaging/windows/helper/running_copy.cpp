#include "running_copy.h"

#include <windows.h>

#include <string>

#include "base/win32/handles.h"
#include "base/win32/os_error.h"
#include "base/win32/wide_text.h"
#include "instance/guard_names.h"

namespace velmaris::setup {
namespace {

using Clock = std::chrono::steady_clock;

DWORD milliseconds_until(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? static_cast<DWORD>(left.count()) : 0;
}

// Waits for the window's process to end, or, when the process cannot be opened, for the
// window to go (the copy destroys it at its very end). True when it ended before `deadline`.
bool wait_for_end(HWND window, HANDLE process, Clock::time_point deadline) {
  if (process != nullptr) return WaitForSingleObject(process, milliseconds_until(deadline)) == 0;
  while (IsWindow(window)) {
    if (milliseconds_until(deadline) == 0) return false;
    Sleep(100);
  }
  return true;
}

}  // namespace

Result<CloseOutcome> close_running_copy(std::string_view identifier,
                                        std::chrono::milliseconds timeout) {
  const std::wstring class_name = base::win32::to_wide(instance::handoff_window_class(identifier));
  const std::wstring title = base::win32::to_wide(instance::handoff_window_title(identifier));
  const Clock::time_point deadline = Clock::now() + timeout;
  CloseOutcome outcome = CloseOutcome::NotRunning;
  // Again after each copy has ended: one that started meanwhile is asked as well.
  while (HWND window = FindWindowW(class_name.c_str(), title.c_str())) {
    DWORD process_id = 0;
    GetWindowThreadProcessId(window, &process_id);
    // Opened before the request, so that the process cannot end and its id be reused unseen.
    base::win32::UniqueHandle process(OpenProcess(SYNCHRONIZE, FALSE, process_id));
    if (!PostMessageW(window, WM_CLOSE, 0, 0)) {
      const DWORD error = GetLastError();
      // Unless the window went away between finding it and posting to it: the copy is ending
      // already, and is waited for like one that was asked.
      if (error != ERROR_INVALID_WINDOW_HANDLE) {
        return fail("could not ask the running copy (process " + std::to_string(process_id) +
                        ") to close: " + base::win32::system_error_text(error),
                    static_cast<int>(error));
      }
    }
    if (!wait_for_end(window, process.get(), deadline)) return CloseOutcome::StillRunning;
    outcome = CloseOutcome::Closed;
  }
  return outcome;
}

}  // namespace velmaris::setup
