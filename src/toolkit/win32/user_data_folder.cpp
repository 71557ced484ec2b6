#include "toolkit/win32/user_data_folder.h"

#include <windows.h>
// After windows.h, which they build on.
#include <knownfolders.h>
#include <shlobj.h>

#include <system_error>

#include "base/win32/handles.h"
#include "base/win32/os_error.h"
#include "base/win32/wide_text.h"

namespace velmaris::toolkit::win32 {

Result<std::filesystem::path> prepare_user_data_folder(std::string_view identifier) {
  PWSTR raw = nullptr;
  const HRESULT result = SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &raw);
  const base::win32::CoTaskMemory<wchar_t> local_app_data(raw);
  if (FAILED(result) || raw == nullptr) {
    return std::unexpected(base::win32::os_error("could not find the local application-data folder",
                                                 static_cast<unsigned long>(result)));
  }
  std::filesystem::path folder =
      std::filesystem::path(local_app_data.get()) / base::win32::to_wide(identifier);
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  // create_directories reports success for an existing folder; anything else in its place
  // (a file of that name) is an error the web view would only trip over later.
  if (error || !std::filesystem::is_directory(folder, error)) {
    return fail("could not create the web view data folder " +
                    base::win32::to_utf8(folder.native()) + ": " +
                    (error ? error.message() : std::string("not a folder")),
                error.value());
  }
  return folder;
}

}  // namespace velmaris::toolkit::win32
