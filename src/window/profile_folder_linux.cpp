#include <QFile>
#include <QStandardPaths>

#include "window/profile_folder.h"

namespace velmaris::window {

std::optional<std::filesystem::path> profile_folder(std::string_view identifier) {
  const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  if (data.isEmpty()) return std::nullopt;
  return std::filesystem::path(QFile::encodeName(data).toStdString()) / identifier;
}

}  // namespace velmaris::window
