// The main window's download handling: every download is saved without a prompt into the
// Downloads folder under a name that overwrites nothing, and each finished download is shown
// selected in the file manager.
//
// The web view never writes into the Downloads folder itself. It writes into a folder of its
// own inside the private staging folder; only a finished download is moved to its name, by a
// move that refuses to replace anything. So a partial file is never seen in Downloads, a link
// planted there is never followed, and a name taken while the download ran is passed over.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "toolkit/window.h"
#include "window/download_landing.h"
#include "window/download_names.h"
#include "window/download_places.h"

namespace velmaris::window {

// Shows a finished download selected in its folder (the program passes its opener service).
using RevealInFolder = std::function<Status(const std::filesystem::path& path)>;

// Room left in a staged file's name for the suffix of the web view's own intermediate file
// beside it (".crdownload", ".download").
inline constexpr std::size_t engine_suffix_room = 16;

// The policy of the main window. Both notices arrive on the main thread.
class DownloadPolicy {
 public:
  DownloadPolicy(DownloadPlaces places, RevealInFolder reveal_in_folder);

  // Chooses and reserves the download's name in the Downloads folder, replaces `destination`
  // with a fresh place in the staging folder and allows the download. Refuses a download
  // whose address does not parse, and one that no staging place could be made for (saying
  // so on standard error).
  [[nodiscard]] bool requested(std::string_view address, std::filesystem::path& destination);
  // A completed download is moved to its reserved name (or the next free one) and shown in
  // the file manager; a failed one is removed. Either way its staging place and its name are
  // released, and a failure is one line on standard error.
  void finished(std::string_view address, const toolkit::DownloadEnd& end);

  // The downloads folder as it stands now, or the temporary folder.
  [[nodiscard]] std::filesystem::path folder() const;

 private:
  struct Running {
    std::filesystem::path staging;  // the download's own folder inside the staging folder
    std::filesystem::path folder;   // where it goes
    DownloadName name;
    std::filesystem::path chosen;  // its reserved path in `folder`
  };

  [[nodiscard]] std::set<std::filesystem::path> reserved(const Running* except = nullptr) const;
  [[nodiscard]] Result<std::filesystem::path> new_staging_place();
  [[nodiscard]] Result<std::filesystem::path> land(const Running& download,
                                                   const std::filesystem::path& staged) const;

  DownloadPlaces places_;
  RevealInFolder reveal_in_folder_;
  // Downloads that have started and not ended. Their names stay reserved until then, so two
  // downloads running at once never aim at the same name.
  std::vector<Running> running_;
  std::uint64_t next_staging_ = 0;
};

struct DownloadHandlers {
  toolkit::DownloadRequestedHandler requested;
  toolkit::DownloadFinishedHandler finished;
};

// One policy object shared by the two handlers of the main window.
[[nodiscard]] DownloadHandlers download_policy(DownloadPlaces places,
                                               RevealInFolder reveal_in_folder);

}  // namespace velmaris::window
