#include <windows.h>

#include <memory>
#include <string>
#include <type_traits>

#include "app/thread.h"
#include "toolkit/win32/handles.h"
#include "toolkit/win32/system_error.h"

namespace velmaris::app {

namespace {

DWORD WINAPI run_work(void* argument) {
  (*static_cast<std::function<void()>*>(argument))();
  return 0;
}

}  // namespace

Status run_on_thread_with_stack(std::size_t stack_bytes, std::function<void()> work) {
  // A reservation, not a commit: the stack grows into it as the work needs.
  toolkit::win32::UniqueHandle thread(CreateThread(nullptr, stack_bytes, run_work, &work,
                                                   STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr));
  if (!thread) {
    const DWORD code = GetLastError();
    return fail(toolkit::win32::describe_os_error(code), static_cast<int>(code));
  }
  // The thread borrows `work`, so it must have ended before this frame goes away.
  if (WaitForSingleObject(thread.get(), INFINITE) == WAIT_FAILED) {
    const DWORD code = GetLastError();
    return fail(toolkit::win32::describe_os_error(code), static_cast<int>(code));
  }
  return {};
}

}  // namespace velmaris::app
