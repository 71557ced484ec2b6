#include <windows.h>

#include <memory>
#include <string>
#include <type_traits>

#include "app/thread.h"

namespace velmaris::app {

namespace {

struct HandleCloser {
  void operator()(HANDLE handle) const { CloseHandle(handle); }
};
using UniqueHandle = std::unique_ptr<std::remove_pointer_t<HANDLE>, HandleCloser>;

struct LocalFreer {
  void operator()(wchar_t* text) const { LocalFree(text); }
};

std::string utf8(std::wstring_view text) {
  if (text.empty()) return {};
  const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
  if (length > 0) {
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), length,
                        nullptr, nullptr);
  }
  return out;
}

std::string describe(DWORD code) {
  wchar_t* buffer = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::unique_ptr<wchar_t, LocalFreer> owned(buffer);
  if (length == 0) return "error " + std::to_string(code);
  std::wstring_view text(buffer, length);
  // System messages end in ".\r\n"; the stop line adds its own line end.
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r')) text.remove_suffix(1);
  return utf8(text) + " (os error " + std::to_string(code) + ")";
}

DWORD WINAPI run_work(void* argument) {
  (*static_cast<std::function<void()>*>(argument))();
  return 0;
}

}  // namespace

Status run_on_thread_with_stack(std::size_t stack_bytes, std::function<void()> work) {
  // A reservation, not a commit: the stack grows into it as the work needs.
  UniqueHandle thread(CreateThread(nullptr, stack_bytes, run_work, &work,
                                   STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr));
  if (!thread) {
    const DWORD code = GetLastError();
    return fail(describe(code), static_cast<int>(code));
  }
  // The thread borrows `work`, so it must have ended before this frame goes away.
  if (WaitForSingleObject(thread.get(), INFINITE) == WAIT_FAILED) {
    const DWORD code = GetLastError();
    return fail(describe(code), static_cast<int>(code));
  }
  return {};
}

}  // namespace velmaris::app
