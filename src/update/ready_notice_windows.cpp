#include <windows.h>
// After windows.h, which it builds on.
#include <shellapi.h>

#include <algorithm>
#include <string>

#include "base/win32/handles.h"
#include "base/win32/os_error.h"
#include "base/win32/wide_text.h"
#include "update/ready_notice.h"

namespace velmaris::update {
namespace {

// The icon group every build of the program carries (IDI_APPLICATION's number).
constexpr WORD kProgramIcon = 32512;

// Copies `text` into a fixed field of NOTIFYICONDATAW, cut to fit with its terminator.
template <std::size_t N>
void put(wchar_t (&field)[N], const std::wstring& text) {
  const std::size_t length = std::min(text.size(), N - 1);
  std::copy_n(text.data(), length, field);
  field[length] = L'\0';
}

// The program's own small icon; the system's application icon in a test program that has
// none. A shared icon (LR_SHARED) is never destroyed by its user.
HICON program_icon() {
  const auto size_x = GetSystemMetrics(SM_CXSMICON);
  const auto size_y = GetSystemMetrics(SM_CYSMICON);
  if (auto* icon =
          static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(kProgramIcon),
                                        IMAGE_ICON, size_x, size_y, LR_SHARED))) {
    return icon;
  }
  return LoadIconW(nullptr, IDI_APPLICATION);
}

// A notification-area icon with a balloon, which Windows 10 and later show as a toast
// notification.
// https://learn.microsoft.com/windows/win32/api/shellapi/nf-shellapi-shell_notifyiconw
// https://learn.microsoft.com/windows/win32/api/shellapi/ns-shellapi-notifyicondataw
class NotifyIconNotice final : public ReadyNotice {
 public:
  NotifyIconNotice(base::win32::UniqueWindow owner, NOTIFYICONDATAW data)
      : owner_(std::move(owner)), data_(data) {}
  NotifyIconNotice(const NotifyIconNotice&) = delete;
  NotifyIconNotice& operator=(const NotifyIconNotice&) = delete;
  ~NotifyIconNotice() override {
    // Before the owner window goes: the shell would otherwise keep a dead icon until the
    // pointer passes over it.
    (void)Shell_NotifyIconW(NIM_DELETE, &data_);
  }

 private:
  base::win32::UniqueWindow owner_;
  NOTIFYICONDATAW data_;
};

}  // namespace

Result<std::unique_ptr<ReadyNotice>> show_ready_notice(std::string_view version) {
  // The icon's owner is a message-only window of its own: it needs no place on the screen,
  // and the main window's life is not tied to the icon's.
  base::win32::UniqueWindow owner(CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                                  nullptr, GetModuleHandleW(nullptr), nullptr));
  if (!owner) return std::unexpected(base::win32::last_os_error("CreateWindowExW"));
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof data;
  data.hWnd = owner.get();
  data.uID = 1;
  data.uFlags = NIF_ICON | NIF_TIP | NIF_INFO;
  data.hIcon = program_icon();
  put(data.szTip, L"Velmaris");
  put(data.szInfoTitle, L"Velmaris");
  put(data.szInfo, base::win32::to_wide(ready_notice_text(version)));
  data.dwInfoFlags = NIIF_INFO;
  // Fails when no notification area runs (no shell); the update goes ahead without it.
  if (!Shell_NotifyIconW(NIM_ADD, &data)) {
    return fail("the notification area did not take the notification");
  }
  return std::make_unique<NotifyIconNotice>(std::move(owner), data);
}

}  // namespace velmaris::update
