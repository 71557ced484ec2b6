// The per-user folders of the web view's profile, named by the application's identifier:
// checked before the window appears, before anything of the engine is loaded.
#pragma once

#include <filesystem>
#include <string>

#include "base/error.h"

namespace velmaris::toolkit::qt {

// Creates `folder` and any missing parents; fails when that is impossible, for instance
// because a file stands in its place, or when this user cannot write into it.
[[nodiscard]] Status ensure_folder(const std::filesystem::path& folder);

// Where a profile keeps its storage and its cache.
struct ProfileFolders {
  std::filesystem::path data;
  std::filesystem::path cache;
};

// Storage in $XDG_DATA_HOME/<identifier>, cache in $XDG_CACHE_HOME/<identifier>, both created
// here, so that an unusable one fails before anything is on screen and not later inside the
// engine.
[[nodiscard]] Result<ProfileFolders> prepare_profile_folders(const std::string& identifier);

}  // namespace velmaris::toolkit::qt
