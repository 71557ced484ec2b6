// The files the shell keeps for itself in its profile folder (the remembered zoom, and any
// later one). The folder is the user's, but what stands at a name in it may not be what the
// shell put there: a symbolic link to a document, a link to a device that never ends, a FIFO
// that blocks whoever opens it. Every such file goes through these two calls, which never
// follow a link at the file's name, never wait, never read more than a few kilobytes, and
// replace a file whole.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace velmaris::base {

// What the shell keeps in one profile file is a few words; a file past this is not one of its.
inline constexpr std::size_t profile_file_size_limit = 64 * 1024;

// The content of the regular file at `path`, or nothing when nothing is there (nor the folder
// it would be in). Anything else at `path` (a link, a folder, a FIFO, a device, a file larger
// than the limit) is an error that names what was found, for the caller to treat as absent.
[[nodiscard]] Result<std::optional<std::string>> read_profile_file(
    const std::filesystem::path& path);

// Puts `content` (at most the limit) at `path`: written under a new name of its own in the same
// folder, flushed to the disk, then renamed over `path`. A reader sees the old content or the
// new, never a part, and whatever stood at `path` (a link included) is replaced, never written
// through. On failure `path` is as it was and the new name is gone.
[[nodiscard]] Status write_profile_file(const std::filesystem::path& path,
                                        std::string_view content);

}  // namespace velmaris::base
