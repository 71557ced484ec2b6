// Download places on Linux: the XDG download folder, the temporary folder, and the staging
// folder inside the web view's data folder.
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <system_error>

#include "window/download_places.h"

namespace velmaris::window {
namespace {

std::filesystem::path to_path(const QString& text) {
  return std::filesystem::path(QFile::encodeName(text).toStdString());
}

std::optional<std::filesystem::path> xdg_download_folder() {
  // Qt reads XDG_DOWNLOAD_DIR from user-dirs.dirs and otherwise names ~/Downloads whether or
  // not it exists; a folder that is not there counts as none, as on Windows.
  const QString location = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
  if (location.isEmpty()) return std::nullopt;
  std::filesystem::path folder = to_path(location);
  std::error_code error;
  if (!std::filesystem::is_directory(folder, error)) return std::nullopt;
  return folder;
}

// The web view's persistent storage folder is $XDG_DATA_HOME/<identifier> (the toolkit's
// profile); the staging folder sits inside it.
Result<std::filesystem::path> staging_folder(std::string_view identifier) {
  const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  if (data.isEmpty()) return fail("no per-user data folder");
  auto folder = to_path(data) / identifier / staging_folder_name;
  if (auto prepared = prepare_staging_folder(folder); !prepared) {
    return std::unexpected(prepared.error());
  }
  return folder;
}

}  // namespace

DownloadPlaces system_download_places(std::string_view identifier) {
  return {
      .downloads_folder = xdg_download_folder,
      .temporary_folder = [] { return to_path(QDir::tempPath()); },
      .process_id = static_cast<std::uint32_t>(::getpid()),
      .staging_folder = staging_folder(identifier),
      // Linux file names are at most 255 bytes (NAME_MAX), whole paths 4095 (PATH_MAX less
      // the NUL).
      .name_limits = {.component = 255, .path = 4095},
      .move_without_replacing = move_without_replacing,
  };
}

}  // namespace velmaris::window
