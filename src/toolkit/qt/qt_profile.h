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

// Storage in $XDG_DATA_HOME/<identifier>, cache in $XDG_CACHE_HOME/<identifier>. Both
// folders are created before the profile exists, so an unusable one fails here and not later
// inside the engine.
[[nodiscard]] Result<std::unique_ptr<QWebEngineProfile>> create_persistent_profile(
    const std::string& identifier);

}  // namespace velmaris::toolkit::qt
