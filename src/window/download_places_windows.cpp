// Download places on Windows: the Downloads known folder and the user's temporary folder.
#include <windows.h>
// After windows.h: the shell headers rely on its macros (EXTERN_C and the like).
#include <knownfolders.h>
#include <shlobj.h>

#include <memory>

#include "base/win32/handles.h"
#include "window/download_places.h"

namespace velmaris::window {
namespace {

std::optional<std::filesystem::path> known_downloads_folder() {
  wchar_t* raw = nullptr;
  // FOLDERID_Downloads {374DE290-123F-4565-9164-39C4925E467B}, no flags, no user token.
  const HRESULT result = SHGetKnownFolderPath(FOLDERID_Downloads, 0, nullptr, &raw);
  const base::win32::CoTaskMemory<wchar_t> owned(raw);
  if (FAILED(result) || raw == nullptr) return std::nullopt;
  return std::filesystem::path(raw);
}

std::filesystem::path temporary_folder() {
  wchar_t buffer[MAX_PATH + 1];
  const DWORD length = GetTempPathW(MAX_PATH + 1, buffer);
  if (length == 0 || length > MAX_PATH) return std::filesystem::path(L".");
  return std::filesystem::path(std::wstring(buffer, length));
}

}  // namespace

DownloadPlaces system_download_places() {
  return {
      .downloads_folder = known_downloads_folder,
      .temporary_folder = temporary_folder,
      .process_id = static_cast<std::uint32_t>(GetCurrentProcessId()),
  };
}

}  // namespace velmaris::window
