// The web view's profile folder, where the shell keeps what it remembers per profile beside
// the engine's own storage: $XDG_DATA_HOME/<identifier> on Linux (the toolkit's persistent
// profile), %LOCALAPPDATA%\<identifier> on Windows (the toolkit's user data folder).
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace velmaris::window {

// Nothing when the system names no per-user data folder.
[[nodiscard]] std::optional<std::filesystem::path> profile_folder(std::string_view identifier);

}  // namespace velmaris::window
