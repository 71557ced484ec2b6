#include <windows.h>

#include <memory>
#include <string>
#include <type_traits>

#include "app/thread.h"
#include "base/win32/handles.h"
#include "base/win32/os_error.h"

namespace velmaris::app {

namespace {

DWORD WINAPI run_work(void* argument) {
  (*static_cast<std::function<void()>*>(argument))();
  return 0;
}

}  // namespace

Status run_on_thread_with_stack(std::size_t stack_bytes, std::function<void()> work) {
  // A reservation, not a commit: the stack grows into it as the work needs.
  base::win32::UniqueHandle thread(CreateThread(nullptr, stack_bytes, run_work, &work,
                                                STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr));
  if (!thread) return std::unexpected(base::win32::last_os_error());
  // The thread borrows `work`, so it must have ended before this frame goes away.
  if (WaitForSingleObject(thread.get(), INFINITE) == WAIT_FAILED) {
    return std::unexpected(base::win32::last_os_error());
  }
  return {};
}

}  // namespace velmaris::app
