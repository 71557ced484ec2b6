#include "window/download_policy.h"

#include <algorithm>
#include <string>
#include <system_error>

#include "base/utf.h"
#include "url/url.h"

namespace velmaris::window {
namespace {

using std::filesystem::path;

// File names are bytes (UTF-8 expected) on Linux and UTF-16 units on Windows; the native
// string's unit size picks the check.
template <class Unit>
bool is_valid_unicode(std::basic_string_view<Unit> text) {
  if constexpr (sizeof(Unit) == sizeof(char)) {
    return base::is_valid_utf8(
        std::string_view(reinterpret_cast<const char*>(text.data()), text.size()));
  } else {
    static_assert(sizeof(Unit) == sizeof(char16_t));
    return base::is_valid_utf16(
        std::u16string_view(reinterpret_cast<const char16_t*>(text.data()), text.size()));
  }
}

path numbered(const path& stem, int number, const path& extension) {
  path name = stem;
  name += " (" + std::to_string(number) + ")";
  name += extension;
  return name;
}

// The name itself when free, else the first free "stem (k)ext" for k = 1..999.
std::optional<path> first_free(const path& folder, const path& stem, const path& extension,
                               const std::set<path>& reserved) {
  auto free = [&](const path& candidate) {
    return !reserved.contains(candidate) && !is_taken(candidate);
  };
  path plain = stem;
  plain += extension;
  if (free(folder / plain)) return folder / plain;
  for (int k = 1; k <= numbered_name_limit; ++k) {
    path candidate = folder / numbered(stem, k, extension);
    if (free(candidate)) return candidate;
  }
  return std::nullopt;
}

}  // namespace

bool is_taken(const path& candidate) {
  std::error_code error;
  // Not following links: a link, dangling or not, is an entry the download would replace.
  const auto status = std::filesystem::symlink_status(candidate, error);
  return status.type() != std::filesystem::file_type::not_found;
}

std::optional<path> usable_file_name(const path& proposed) {
  path name = proposed.filename();
  // The last component can never hold a separator, so the file stays inside the folder; "."
  // and ".." are no file names at all, and a NUL would cut the name short in the system.
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  const auto& text = name.native();
  if (text.find(path::value_type{}) != path::string_type::npos) return std::nullopt;
  if (!is_valid_unicode(std::basic_string_view<path::value_type>(text))) return std::nullopt;
  return name;
}

std::optional<path> choose_download_path(const path& folder, const path& proposed,
                                         std::uint32_t process_id, const std::set<path>& reserved) {
  const path name = usable_file_name(proposed).value_or(path(fallback_download_name));
  // "archive.tar.gz" has the stem "archive.tar" and the extension ".gz"; ".env" is all stem.
  const path stem = name.stem();
  const path extension = name.extension();
  if (auto chosen = first_free(folder, stem, extension, reserved)) return chosen;
  // NOTE: the last-resort name is tested like the others and numbered further when taken, so
  // that it cannot overwrite a file left by an earlier run of the same process identifier.
  path last_resort = stem;
  last_resort += "-" + std::to_string(process_id);
  last_resort += duplicate_marker;
  return first_free(folder, last_resort, extension, reserved);
}

DownloadPolicy::DownloadPolicy(DownloadPlaces places, RevealInFolder reveal_in_folder)
    : places_(std::move(places)), reveal_in_folder_(std::move(reveal_in_folder)) {}

path DownloadPolicy::folder() const {
  if (places_.downloads_folder) {
    if (auto downloads = places_.downloads_folder()) return *downloads;
  }
  return places_.temporary_folder ? places_.temporary_folder() : path();
}

bool DownloadPolicy::requested(std::string_view address, path& destination) {
  // A download from an address the shell cannot read is refused, the same way an unreadable
  // navigation is: the shell does not act on what it cannot check.
  if (!url::parse(address)) return false;
  auto chosen = choose_download_path(folder(), destination, places_.process_id, running_);
  // Every name, the last-resort ones included, is taken: refusing is the only way left that
  // overwrites nothing.
  if (!chosen) return false;
  destination = *chosen;
  running_.insert(std::move(*chosen));
  return true;
}

void DownloadPolicy::finished(const path& download, bool success) {
  // The download's name is the file's now (or free again): release its reservation.
  running_.erase(download);
  if (!success || !reveal_in_folder_) return;
  (void)reveal_in_folder_(download);  // a failure shows nothing and is dropped
}

DownloadHandlers download_policy(DownloadPlaces places, RevealInFolder reveal_in_folder) {
  auto policy = std::make_shared<DownloadPolicy>(std::move(places), std::move(reveal_in_folder));
  return {
      .requested = [policy](std::string_view address,
                            path& destination) { return policy->requested(address, destination); },
      .finished = [policy](std::string_view, const path& download,
                           bool success) { policy->finished(download, success); },
  };
}

}  // namespace velmaris::window
