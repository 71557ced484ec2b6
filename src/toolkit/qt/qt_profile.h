// The web view's profile: named and persistent, so that cookies and local storage survive
// from one run to the next, stored in the folders prepare_profile_folders has checked.
#pragma once

#include <QWebEngineProfile>
#include <memory>
#include <string>

#include "toolkit/qt/qt_profile_folders.h"

namespace velmaris::toolkit::qt {

// The profile in those folders. The first profile of a process starts the engine.
[[nodiscard]] std::unique_ptr<QWebEngineProfile> create_persistent_profile(
    const std::string& identifier, const ProfileFolders& folders);

}  // namespace velmaris::toolkit::qt
