// A link that arrives while the updater's setup replaces the program is not lost: the setup
// closes every running copy, so a copy started for the link would be closed with it. Instead
// that copy keeps the link in the profile and ends at once, and the next start takes it as if
// it had been launched with it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace velmaris::app {

// The name of the system object the setup holds while it updates (packaging/windows/velmaris.nsi
// creates it with /UPDATE): Local\<identifier>.update-setup.
[[nodiscard]] std::string update_setup_object_name(std::string_view identifier);

// Whether the updater's setup runs now. Never on Linux, where apt updates the program.
[[nodiscard]] bool update_setup_running(std::string_view identifier);

// profile/link-for-next-start; nothing when the system names no profile folder.
[[nodiscard]] std::optional<std::filesystem::path> kept_link_file(std::string_view identifier);

// Keeps `link` (at most max_link_bytes) for the next start, replacing a link kept before: the
// newest link is the one the user wants.
[[nodiscard]] Status keep_link_for_next_start(const std::filesystem::path& file,
                                              std::string_view link);

// The kept link, removed as it is taken; nothing when there is none or it is too long.
[[nodiscard]] std::optional<std::string> take_kept_link(const std::filesystem::path& file);

}  // namespace velmaris::app
