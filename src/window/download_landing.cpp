#include "window/download_landing.h"

#include <string>

namespace velmaris::window {

using std::filesystem::path;

Result<path> land_download(const Landing& landing, std::uint32_t process_id,
                           const NameLimits& limits, const std::set<path>& reserved,
                           const MoveWithoutReplacing& move) {
  auto try_name = [&](const path& target) -> Result<bool> {
    auto moved = move(landing.staged, target);
    if (!moved) return std::unexpected(moved.error());
    return *moved == MoveOutcome::moved;
  };
  if (!landing.chosen.empty()) {
    auto moved = try_name(landing.chosen);
    if (!moved) return std::unexpected(moved.error());
    if (*moved) return landing.chosen;
  }
  for (int index = 0; index < candidate_name_count; ++index) {
    path target =
        landing.folder / candidate_name(landing.name, index, process_id, landing.folder, limits);
    // The chosen name was tried already; a name another running download holds stays its.
    if (target == landing.chosen || reserved.contains(target)) continue;
    auto moved = try_name(target);
    if (!moved) return std::unexpected(moved.error());
    if (*moved) return target;
  }
  auto folder = landing.folder.u8string();
  return fail("every name is taken in " + std::string(folder.begin(), folder.end()));
}

}  // namespace velmaris::window
