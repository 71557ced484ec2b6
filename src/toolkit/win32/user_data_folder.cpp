#include "toolkit/win32/user_data_folder.h"

#include <windows.h>
// After windows.h, which they build on.
#include <knownfolders.h>
#include <shlobj.h>

#include <system_error>

#include "toolkit/win32/com.h"
#include "toolkit/win32/wide_text.h"

namespace velmaris::toolkit::win32 {

Result<std::filesystem::path> prepare_user_data_folder(std::string_view identifier) {
  PWSTR raw = nullptr;
  const HRESULT result = SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &raw);
  // The out-string is the caller's to free even when the call fails.
  const std::filesystem::path local_app_data = raw != nullptr ? raw : L"";
  CoTaskMemFree(raw);
  if (FAILED(result)) {
    return std::unexpected(
        hresult_error("could not find the local application-data folder", result));
  }
  std::filesystem::path folder = local_app_data / to_wide(identifier);
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  // create_directories reports success for an existing folder; anything else in its place
  // (a file of that name) is an error the web view would only trip over later.
  if (error || !std::filesystem::is_directory(folder, error)) {
    return fail("could not create the web view data folder " + to_utf8(folder.native()) + ": " +
                    (error ? error.message() : std::string("not a folder")),
                error.value());
  }
  return folder;
}

}  // namespace velmaris::toolkit::win32
