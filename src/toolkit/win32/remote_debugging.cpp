#include "toolkit/win32/remote_debugging.h"

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

#include "base/win32/os_error.h"
#include "base/win32/wide_text.h"
#include "toolkit/engine_switches.h"

namespace velmaris::toolkit::win32 {

namespace {

constexpr wchar_t kVariable[] = L"WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS";
constexpr std::string_view kVariableName = "WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS";

// The variable's value; nothing when it is not set.
Result<std::optional<std::wstring>> variable_value() {
  std::wstring value(256, L'\0');
  while (true) {
    SetLastError(ERROR_SUCCESS);
    const DWORD got =
        GetEnvironmentVariableW(kVariable, value.data(), static_cast<DWORD>(value.size()));
    if (got == 0) {
      const DWORD error = GetLastError();
      if (error == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      if (error != ERROR_SUCCESS) {
        return std::unexpected(base::win32::os_error(kVariableName, error));
      }
      return std::wstring();  // set, and empty
    }
    // Too small a buffer: `got` is the size needed, its terminating NUL included.
    if (got >= value.size()) {
      value.resize(got);
      continue;
    }
    value.resize(got);
    return value;
  }
}

bool names_webview_switches(std::string_view command_line) {
  std::string lowered(command_line);
  for (char& c : lowered) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lowered.find("edge-webview-switches") != std::string::npos;
}

}  // namespace

Status forbid_remote_debugging() {
  const std::string command_line = base::win32::to_utf8(GetCommandLineW());
  if (names_webview_switches(command_line) && mentions_remote_debugging(command_line)) {
    return fail(
        "the program's command line gives the web view a remote-debugging switch "
        "(--edge-webview-switches), which a shipped program does not take");
  }
  auto value = variable_value();
  if (!value) return std::unexpected(value.error());
  if (!*value) return {};
  auto kept = without_remote_debugging(base::win32::to_utf8(**value), SwitchSyntax::windows);
  if (!kept) return fail(std::string(kVariableName) + " holds " + kept.error().message);
  const std::wstring wide = base::win32::to_wide(*kept);
  if (!SetEnvironmentVariableW(kVariable, kept->empty() ? nullptr : wide.c_str())) {
    return std::unexpected(base::win32::last_os_error(kVariableName));
  }
  return {};
}

}  // namespace velmaris::toolkit::win32
