// Where downloads go and what they are written with: the user's Downloads folder, the
// temporary folder as its fallback, the private staging folder the web view writes into, the
// system's name limits, its move that replaces nothing, and the process identifier used in
// last-resort names. The system's answers come from download_places_linux.cpp /
// download_places_windows.cpp.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

#include "base/error.h"
#include "window/download_files.h"
#include "window/download_names.h"

namespace velmaris::window {

struct DownloadPlaces {
  // Asked anew for every download; nothing when the system names no Downloads folder.
  std::function<std::optional<std::filesystem::path>()> downloads_folder;
  std::function<std::filesystem::path()> temporary_folder;
  std::uint32_t process_id = 0;
  // A folder in the profile that only this user can reach, emptied at start; running
  // downloads are written there and moved to their names once finished. The error says why
  // there is none.
  Result<std::filesystem::path> staging_folder = fail("no staging folder");
  NameLimits name_limits;
  std::function<Result<MoveOutcome>(const std::filesystem::path& from,
                                    const std::filesystem::path& to)>
      move_without_replacing;
};

// Windows: FOLDERID_Downloads and GetTempPathW; the staging folder inside
// %LOCALAPPDATA%\<identifier>. Linux: the XDG download folder (QStandardPaths::DownloadLocation)
// when it is an existing folder, and QDir::tempPath(); the staging folder inside the web view's
// data folder, $XDG_DATA_HOME/<identifier>. The staging folder is prepared (and emptied) here.
[[nodiscard]] DownloadPlaces system_download_places(std::string_view identifier);

// The staging folder's name inside the profile folder.
inline constexpr std::string_view staging_folder_name = "download-staging";

}  // namespace velmaris::window
