#include <windows.h>

#include <string>

#include "base/win32/handles.h"
#include "base/win32/os_error.h"
#include "base/win32/wide_text.h"
#include "update/setup_launch.h"

namespace velmaris::update {

// https://learn.microsoft.com/windows/win32/api/processthreadsapi/nf-processthreadsapi-createprocessw
Status start_setup(const std::filesystem::path& setup) {
  // The path is the program's own (the staging folder), quoted for the spaces a profile path
  // may hold; it never contains a quote.
  std::wstring command_line =
      L"\"" + setup.wstring() + L"\" " + base::win32::to_wide(setup_update_switches);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  // The application name is given, so the command line's first word is never searched for.
  if (!CreateProcessW(setup.c_str(), command_line.data(), nullptr, nullptr, FALSE,
                      CREATE_NEW_PROCESS_GROUP, nullptr, setup.parent_path().c_str(), &startup,
                      &process)) {
    return std::unexpected(base::win32::last_os_error("CreateProcessW"));
  }
  const base::win32::UniqueHandle thread(process.hThread);
  const base::win32::UniqueHandle owned(process.hProcess);
  return {};
}

}  // namespace velmaris::update
