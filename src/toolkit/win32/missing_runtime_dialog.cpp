#include "toolkit/win32/missing_runtime_dialog.h"

#include <windows.h>
// After windows.h, which they build on.
#include <commctrl.h>
#include <shellapi.h>

#include <string>

namespace velmaris::toolkit::win32 {

namespace {

constexpr UINT_PTR kEscapeSubclassId = 1;

// NOTE: Wine's comctl32 (dlls/comctl32/taskdialog.c, 8.x) honours TDF_ALLOW_DIALOG_CANCELLATION
// only for WM_CLOSE; Escape reaches the dialog as WM_COMMAND IDCANCEL, finds no Cancel button
// and is dropped. Passing that command on as WM_CLOSE closes the dialog the way Windows does
// for Escape. On Windows the result is the same either way. Remove once Wine's task dialog
// ends itself on IDCANCEL when the flag is set.
LRESULT CALLBACK escape_closes_dialog(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam,
                                      UINT_PTR, DWORD_PTR) {
  if (message == WM_COMMAND && LOWORD(wparam) == IDCANCEL && lparam == 0) {
    PostMessageW(dialog, WM_CLOSE, 0, 0);
    return 0;
  }
  if (message == WM_NCDESTROY)
    RemoveWindowSubclass(dialog, escape_closes_dialog, kEscapeSubclassId);
  return DefSubclassProc(dialog, message, wparam, lparam);
}

HRESULT CALLBACK on_dialog_notification(HWND dialog, UINT notification, WPARAM, LPARAM, LONG_PTR) {
  if (notification == TDN_CREATED) {
    SetWindowSubclass(dialog, escape_closes_dialog, kEscapeSubclassId, 0);
  } else if (notification == TDN_HYPERLINK_CLICKED) {
    // Only the one link of this dialog can be clicked; open exactly that address, whatever the
    // notification carries.
    ShellExecuteW(dialog, L"open", std::wstring(kWebView2DownloadAddress).c_str(), nullptr, nullptr,
                  SW_SHOWNORMAL);
  }
  return S_OK;
}

}  // namespace

void show_missing_runtime_dialog() {
  const std::wstring address(kWebView2DownloadAddress);
  const std::wstring content =
      L"Could not find the WebView2 Runtime.\n"
      L"\n"
      L"Make sure it is installed or download it from <A HREF=\"" +
      address + L"\">" + address +
      L"</A>\n"
      L"\n"
      L"You may have it installed on another user account, but it is not available for this one.";

  TASKDIALOGCONFIG config{};
  config.cbSize = sizeof config;
  config.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION | TDF_ENABLE_HYPERLINKS;
  config.dwCommonButtons = TDCBF_OK_BUTTON;
  config.pszWindowTitle = L"Error";
  config.pszMainIcon = TD_ERROR_ICON;
  config.pszContent = content.c_str();
  config.pfCallback = on_dialog_notification;
  // Which button closed it does not matter: set-up fails either way.
  TaskDialogIndirect(&config, nullptr, nullptr, nullptr);
}

}  // namespace velmaris::toolkit::win32
