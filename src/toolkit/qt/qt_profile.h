// The web view's profile: named and persistent, so that cookies and local storage survive
// from one run to the next, stored in the per-user folders named by the application's
// identifier.
#pragma once

#include <QWebEngineProfile>
#include <filesystem>
#include <memory>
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

// The profile in those folders. The first profile of a process starts the engine.
[[nodiscard]] std::unique_ptr<QWebEngineProfile> create_persistent_profile(
    const std::string& identifier, const ProfileFolders& folders);

}  // namespace velmaris::toolkit::qt
