#include "window/download_policy.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <system_error>

#include "base/utf.h"
#include "url/url.h"

namespace velmaris::window {
namespace {

using std::filesystem::path;

// How many numbered places a download may look through in the staging folder; they are only
// taken when an earlier place could not be removed.
constexpr int kStagingAttempts = 1000;

std::string utf8(const path& file) {
  const auto text = file.u8string();
  return std::string(text.begin(), text.end());
}

// One line on standard error; the shell has no other place to say why a download is lost.
void report(std::string_view what, const path& name, std::string_view address,
            std::string_view why) {
  std::string line = std::string(what) + ": " + utf8(name) + " from " + std::string(address) +
                     ": " + std::string(why) + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

std::size_t less_room(std::size_t limit) {
  return limit > engine_suffix_room ? limit - engine_suffix_room : 1;
}

}  // namespace

DownloadPolicy::DownloadPolicy(DownloadPlaces places, RevealInFolder reveal_in_folder)
    : places_(std::move(places)), reveal_in_folder_(std::move(reveal_in_folder)) {}

path DownloadPolicy::folder() const {
  if (places_.downloads_folder) {
    if (auto downloads = places_.downloads_folder()) return *downloads;
  }
  return places_.temporary_folder ? places_.temporary_folder() : path();
}

std::set<path> DownloadPolicy::reserved(const Running* except) const {
  std::set<path> names;
  for (const auto& download : running_) {
    if (&download != except) names.insert(download.chosen);
  }
  return names;
}

Result<path> DownloadPolicy::new_staging_place() {
  if (!places_.staging_folder) return std::unexpected(places_.staging_folder.error());
  for (int attempt = 0; attempt < kStagingAttempts; ++attempt) {
    path place = *places_.staging_folder / std::to_string(next_staging_++);
    std::error_code error;
    // Only a folder created here and now is the download's own; the web view then numbers
    // nothing, and whatever it leaves beside the file goes with the folder.
    if (std::filesystem::create_directory(place, error)) return place;
    if (error) return fail("cannot create " + utf8(place) + ": " + error.message(), error.value());
  }
  return fail("no free place in " + utf8(*places_.staging_folder));
}

bool DownloadPolicy::requested(std::string_view address, path& destination) {
  // A download from an address the shell cannot read is refused, the same way an unreadable
  // navigation is: the shell does not act on what it cannot check.
  if (!url::parse(address)) return false;
  const path target_folder = folder();
  const DownloadName name = download_name(destination, places_.name_limits.rules);
  // Checked here only to choose and reserve a name; the move at the end is what guarantees
  // that nothing is replaced.
  auto chosen = choose_download_path(target_folder, destination, places_.process_id, reserved(),
                                     places_.name_limits);
  // Every name, the last-resort ones included, is taken: refusing is the only way left that
  // overwrites nothing.
  if (!chosen) return false;
  auto staging = new_staging_place();
  if (!staging) {
    // Writing straight into Downloads would follow whatever link sits at the engine's names.
    report("download refused", chosen->filename(), address, staging.error().message);
    return false;
  }
  // The staged file carries the chosen name, which is what the web view shows while it runs,
  // shortened so that the web view's intermediate name beside it fits too.
  const NameLimits staged_limits = {
      .component = less_room(places_.name_limits.component),
      .path = less_room(places_.name_limits.path),
      .rules = places_.name_limits.rules,
  };
  const DownloadName staged_name = {.stem = chosen->stem(), .extension = chosen->extension()};
  destination =
      *staging / candidate_name(staged_name, 0, places_.process_id, *staging, staged_limits);
  running_.push_back({.staging = std::move(*staging),
                      .folder = target_folder,
                      .name = name,
                      .chosen = std::move(*chosen)});
  return true;
}

Result<path> DownloadPolicy::land(const Running& download, const path& staged) const {
  const auto others = reserved(&download);
  auto landed = land_download({.staged = staged,
                               .folder = download.folder,
                               .name = download.name,
                               .chosen = download.chosen},
                              places_.process_id, places_.name_limits, others,
                              places_.move_without_replacing);
  if (landed || !places_.temporary_folder) return landed;
  // The folder went away or refuses files since the download started: the temporary folder,
  // as when there is no Downloads folder at all.
  const path temporary = places_.temporary_folder();
  if (temporary == download.folder) return landed;
  auto fallback = land_download(
      {.staged = staged, .folder = temporary, .name = download.name, .chosen = {}},
      places_.process_id, places_.name_limits, others, places_.move_without_replacing);
  return fallback ? fallback : landed;
}

void DownloadPolicy::finished(std::string_view address, const toolkit::DownloadEnd& end) {
  // The web view reports the file it wrote, inside the download's own staging folder.
  const auto running = std::ranges::find_if(running_, [&](const Running& download) {
    return !end.path.empty() && end.path.parent_path() == download.staging;
  });
  if (running == running_.end()) return;

  Result<path> landed = fail(end.failure.empty() ? "not completed" : end.failure);
  if (end.completed) landed = land(*running, end.path);
  const path name = landed ? landed->filename() : running->chosen.filename();
  std::error_code ignored;
  std::filesystem::remove_all(running->staging, ignored);
  running_.erase(running);  // its name is the file's now, or free again

  if (!landed) {
    report("download failed", name, address, landed.error().message);
    return;
  }
  if (reveal_in_folder_) (void)reveal_in_folder_(*landed);  // a failure shows nothing
}

DownloadHandlers download_policy(DownloadPlaces places, RevealInFolder reveal_in_folder) {
  auto policy = std::make_shared<DownloadPolicy>(std::move(places), std::move(reveal_in_folder));
  return {
      .requested = [policy](std::string_view address,
                            path& destination) { return policy->requested(address, destination); },
      .finished = [policy](std::string_view address,
                           const toolkit::DownloadEnd& end) { policy->finished(address, end); },
  };
}

}  // namespace velmaris::window
