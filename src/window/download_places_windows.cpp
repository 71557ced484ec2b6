// Download places on Windows: the Downloads known folder, the user's temporary folder, and the
// staging folder inside the web view's profile folder.
// windows.h first: the shell headers rely on its macros (EXTERN_C and the like).
#include <windows.h>
// After windows.h:
#include <knownfolders.h>
#include <shlobj.h>

#include <memory>

#include "base/win32/handles.h"
#include "base/win32/wide_text.h"
#include "window/download_places.h"

namespace velmaris::window {
namespace {

std::optional<std::filesystem::path> known_folder(const KNOWNFOLDERID& id) {
  wchar_t* raw = nullptr;
  // No flags, no user token.
  const HRESULT result = SHGetKnownFolderPath(id, 0, nullptr, &raw);
  // The out-string is the caller's to free even when the call fails.
  const base::win32::CoTaskMemory<wchar_t> owned(raw);
  if (FAILED(result) || raw == nullptr) return std::nullopt;
  return std::filesystem::path(raw);
}

std::optional<std::filesystem::path> known_downloads_folder() {
  // FOLDERID_Downloads {374DE290-123F-4565-9164-39C4925E467B}.
  return known_folder(FOLDERID_Downloads);
}

std::filesystem::path temporary_folder() {
  wchar_t buffer[MAX_PATH + 1];
  const DWORD length = GetTempPathW(MAX_PATH + 1, buffer);
  if (length == 0 || length > MAX_PATH) return std::filesystem::path(L".");
  return std::filesystem::path(std::wstring(buffer, length));
}

// The web view's profile is %LOCALAPPDATA%\<identifier> (the toolkit's user data folder); the
// staging folder sits inside it.
Result<std::filesystem::path> staging_folder(std::string_view identifier) {
  const auto local_app_data = known_folder(FOLDERID_LocalAppData);
  if (!local_app_data) return fail("could not find the local application-data folder");
  auto folder = *local_app_data / base::win32::to_wide(identifier) /
                base::win32::to_wide(staging_folder_name);
  if (auto prepared = prepare_staging_folder(folder); !prepared) {
    return std::unexpected(prepared.error());
  }
  return folder;
}

}  // namespace

DownloadPlaces system_download_places(std::string_view identifier) {
  return {
      .downloads_folder = known_downloads_folder,
      .temporary_folder = temporary_folder,
      .process_id = static_cast<std::uint32_t>(GetCurrentProcessId()),
      .staging_folder = staging_folder(identifier),
      // File names of at most 255 UTF-16 units, and whole paths within MAX_PATH (260 with the
      // NUL): the web view's download path and the programs that later open the file expect
      // no longer ones.
      .name_limits = {.component = 255, .path = MAX_PATH - 1, .rules = NameRules::windows},
      .move_without_replacing = move_without_replacing,
  };
}

}  // namespace velmaris::window
