// Pieces of the Windows opener that the Windows tests check directly.
#pragma once

#include <shellapi.h>
#include <windows.h>

#include <string>
#include <string_view>

#include "toolkit/error.h"

namespace velmaris::page::windows {

// The shell-execute request for `file`: size 112, no flags, no owner window, SW_SHOWNORMAL,
// and for an existing folder the verb "explore" with the class "folder". `file` must outlive
// the returned structure.
[[nodiscard]] SHELLEXECUTEINFOW shell_execute_request(const std::wstring& file, bool is_folder);

// "\\?\C:\x" -> "C:\x" and "\\?\UNC\server\share" -> "\\server\share"; a path that is not
// valid UTF-16 keeps its prefix, as does every path without one.
[[nodiscard]] std::wstring without_extended_length_prefix(std::wstring path);

// GetFullPathNameW with the error texts the callers rely on.
[[nodiscard]] Result<std::wstring> full_path_name(const std::wstring& path);

}  // namespace velmaris::page::windows
