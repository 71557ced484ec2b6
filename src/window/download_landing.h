// Moving a finished download from the staging folder to its name in the downloads folder.
// The file system decides which names are free: each move refuses to replace anything, so a
// name taken after it was chosen (by another program, another copy of the shell, a link
// planted there) is passed over for the next one, and nothing is ever overwritten.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <set>

#include "base/error.h"
#include "window/download_files.h"
#include "window/download_names.h"

namespace velmaris::window {

using MoveWithoutReplacing = std::function<Result<MoveOutcome>(const std::filesystem::path& from,
                                                               const std::filesystem::path& to)>;

struct Landing {
  std::filesystem::path staged;  // the finished file
  std::filesystem::path folder;  // where it goes
  DownloadName name;
  // The name chosen when the download started, tried first; empty: none.
  std::filesystem::path chosen;
};

// Moves `landing.staged` to `landing.chosen`, or, when that is taken, to the first name of the
// rule that is neither taken nor in `reserved` (names chosen for other running downloads).
// Returns the file's new path; fails with the first error that is not a taken name (the
// folder is gone or not writable, ...), or when every name is taken.
[[nodiscard]] Result<std::filesystem::path> land_download(
    const Landing& landing, std::uint32_t process_id, const NameLimits& limits,
    const std::set<std::filesystem::path>& reserved, const MoveWithoutReplacing& move);

}  // namespace velmaris::window
