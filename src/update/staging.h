// The staging folder in the profile, which holds at most one verified setup: the download grows
// under a name tied to the feed's digest, and becomes the staged setup only once its size and
// SHA-256 match the feed's.
#pragma once

#include <filesystem>
#include <variant>

#include "base/error.h"
#include "update/feed.h"

namespace velmaris::update {

// The names are the program's own: nothing from the feed or the server reaches a file name.
inline constexpr std::string_view staged_setup_name = "VelmarisUpdate.exe";

struct Staged {
  std::filesystem::path setup;
};
struct Broken {
  std::uint64_t have = 0;  // bytes kept for the next try (0: it starts over)
};
using StageOutcome = std::variant<Staged, Broken>;

// One try at staging the setup `feed` names in `folder`, which must lie in the user's profile.
// Errors are refusals (the setup is not what the feed says) or failures of the system; a
// transfer that broke off is an outcome, to be tried again after a delay (transfer_plan.h).
[[nodiscard]] Result<StageOutcome> stage_setup(const ReleaseFeed& feed,
                                               const std::filesystem::path& folder);

// The setup staged for `feed`, if it is there.
[[nodiscard]] std::optional<std::filesystem::path> staged_setup(
    const ReleaseFeed& feed, const std::filesystem::path& folder);

}  // namespace velmaris::update
