// Download places on Linux: the XDG download folder and the temporary folder.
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

}  // namespace

DownloadPlaces system_download_places() {
  return {
      .downloads_folder = xdg_download_folder,
      .temporary_folder = [] { return to_path(QDir::tempPath()); },
      .process_id = static_cast<std::uint32_t>(::getpid()),
  };
}

}  // namespace velmaris::window
