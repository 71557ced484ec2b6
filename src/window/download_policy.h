// The main window's download handling: every download is saved without a prompt into the
// Downloads folder under a name that overwrites nothing, and each finished download is shown
// selected in the file manager.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"
#include "toolkit/window.h"
#include "window/download_places.h"

namespace velmaris::window {

// Shows a finished download selected in its folder (the program passes its opener service).
using RevealInFolder = std::function<Status(const std::filesystem::path& path)>;

inline constexpr std::string_view fallback_download_name = "download";
inline constexpr std::string_view duplicate_marker = ".dup";
inline constexpr int numbered_name_limit = 999;

// Whether something occupies `path`: a file, a folder, a link (even a dangling one), or an
// entry whose metadata cannot be read. Only "no such entry" counts as free.
[[nodiscard]] bool is_taken(const std::filesystem::path& path);

// The file name to start from: the last component of `proposed`, or nothing when it is
// absent, "." or "..", holds a NUL, or is not valid Unicode.
[[nodiscard]] std::optional<std::filesystem::path> usable_file_name(
    const std::filesystem::path& proposed);

// A free path inside `folder` for the proposed destination: its own name, else
// "stem (k)ext" for k = 1..999, else "stem-<process id>.dup ext" numbered the same way.
// `reserved` holds paths chosen for downloads still running; they count as taken. Nothing when
// every name is taken.
[[nodiscard]] std::optional<std::filesystem::path> choose_download_path(
    const std::filesystem::path& folder, const std::filesystem::path& proposed,
    std::uint32_t process_id, const std::set<std::filesystem::path>& reserved = {});

// The policy of the main window. Both notices arrive on the main thread.
class DownloadPolicy {
 public:
  DownloadPolicy(DownloadPlaces places, RevealInFolder reveal_in_folder);

  // Replaces `destination` with a free path in the Downloads folder and allows the download;
  // refuses a download whose address does not parse.
  [[nodiscard]] bool requested(std::string_view address, std::filesystem::path& destination);
  // Releases the name of the download saved (or to be saved) at `download`, and shows it in
  // the file manager when it finished successfully; failures show nothing.
  void finished(const std::filesystem::path& download, bool success);

  // The downloads folder as it stands now, or the temporary folder.
  [[nodiscard]] std::filesystem::path folder() const;

 private:
  DownloadPlaces places_;
  RevealInFolder reveal_in_folder_;
  // Paths chosen for downloads that have not finished yet. The engine creates the file only at
  // the end (it writes to a temporary name meanwhile), so without this two downloads running
  // at once could both choose the same free name.
  std::set<std::filesystem::path> running_;
};

struct DownloadHandlers {
  toolkit::DownloadRequestedHandler requested;
  toolkit::DownloadFinishedHandler finished;
};

// One policy object shared by the two handlers of the main window.
[[nodiscard]] DownloadHandlers download_policy(DownloadPlaces places,
                                               RevealInFolder reveal_in_folder);

}  // namespace velmaris::window
