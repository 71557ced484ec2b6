// Pieces of the Windows opener that the Windows tests check directly.
#pragma once

// shellapi.h relies on the types and macros of windows.h, so windows.h goes first.
// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

#include <string>
#include <string_view>

#include "base/error.h"

namespace velmaris::page::windows {

// What `open_externally` hands to ShellExecuteExW for an address text.
class ShellExecuteRequest {
 public:
  explicit ShellExecuteRequest(std::string_view address);

  // Size 112, no flags, no owner window, the text as the file, SW_SHOWNORMAL, and for an
  // existing folder the verb "explore" with the class "folder"; every other field zero. It
  // points into this object, which must outlive it.
  [[nodiscard]] SHELLEXECUTEINFOW info() const;
  [[nodiscard]] bool names_folder() const { return folder_; }

 private:
  std::wstring file_;
  bool folder_ = false;
};

// "\\?\C:\x" -> "C:\x" and "\\?\UNC\server\share" -> "\\server\share"; a path that is not
// valid UTF-16 keeps its prefix, as does every path without one.
[[nodiscard]] std::wstring without_extended_length_prefix(std::wstring path);

// GetFullPathNameW with the error texts the callers rely on.
[[nodiscard]] Result<std::wstring> full_path_name(const std::wstring& path);

}  // namespace velmaris::page::windows
