// Starting the staged setup as the program exits: silently, told that it is an update.
#pragma once

#include <filesystem>

#include "base/error.h"

namespace velmaris::update {

// The setup's switches: /S silent, /UPDATE an update of a running install
// (packaging/windows/velmaris.nsi).
inline constexpr std::string_view setup_update_switches = "/S /UPDATE";

// Starts `setup` and does not wait for it: it closes this program's window's process by waiting
// for it to end, which it is about to.
[[nodiscard]] Status start_setup(const std::filesystem::path& setup);

}  // namespace velmaris::update
