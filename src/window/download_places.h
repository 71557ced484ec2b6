// Where downloads go: the user's Downloads folder, the temporary folder as its fallback, and
// the process identifier used in last-resort names. The system's answers come from
// download_places_linux.cpp / download_places_windows.cpp.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>

namespace velmaris::window {

struct DownloadPlaces {
  // Asked anew for every download; nothing when the system names no Downloads folder.
  std::function<std::optional<std::filesystem::path>()> downloads_folder;
  std::function<std::filesystem::path()> temporary_folder;
  std::uint32_t process_id = 0;
};

// Windows: FOLDERID_Downloads and GetTempPathW. Linux: the XDG download folder
// (QStandardPaths::DownloadLocation) when it is an existing folder, and QDir::tempPath().
[[nodiscard]] DownloadPlaces system_download_places();

}  // namespace velmaris::window
