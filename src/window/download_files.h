// What downloads need from the file system beyond the standard library: a move that never
// replaces anything, and the private staging folder the web view writes into. The system's
// side is in download_files_linux.cpp / download_files_windows.cpp.
#pragma once

#include <filesystem>

#include "base/error.h"

namespace velmaris::window {

enum class MoveOutcome {
  moved,
  // Something is already at the destination (a file, a folder, a link, dangling or not); it
  // is untouched and the source is still where it was.
  name_taken,
};

// Moves the file `from` to `to` unless anything exists at `to`, in one step the file system
// guarantees: Linux renameat2 with RENAME_NOREPLACE, Windows MoveFileExW without
// MOVEFILE_REPLACE_EXISTING. Across file systems the file is copied into a file created
// exclusively at `to` (O_EXCL / CREATE_NEW), flushed to disk, and only then is `from` removed.
// An error leaves `to` as it was and `from` in place.
[[nodiscard]] Result<MoveOutcome> move_without_replacing(const std::filesystem::path& from,
                                                         const std::filesystem::path& to);

// Creates `folder` (and its parents) for this user alone (Linux: mode 0700), refuses a link
// or anything else in its place, and removes whatever an earlier run left inside.
[[nodiscard]] Status prepare_staging_folder(const std::filesystem::path& folder);

}  // namespace velmaris::window
