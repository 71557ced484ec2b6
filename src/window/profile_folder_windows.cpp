// windows.h first: the shell headers rely on its macros (EXTERN_C and the like).
#include <windows.h>
// After windows.h:
#include <knownfolders.h>
#include <shlobj.h>

#include "base/win32/handles.h"
#include "base/win32/wide_text.h"
#include "window/profile_folder.h"

namespace velmaris::window {

std::optional<std::filesystem::path> profile_folder(std::string_view identifier) {
  wchar_t* raw = nullptr;
  const HRESULT result = SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &raw);
  // The out-string is the caller's to free even when the call fails.
  const base::win32::CoTaskMemory<wchar_t> owned(raw);
  if (FAILED(result) || raw == nullptr) return std::nullopt;
  return std::filesystem::path(raw) / base::win32::to_wide(identifier);
}

}  // namespace velmaris::window
