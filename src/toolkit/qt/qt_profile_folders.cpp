#include "toolkit/qt/qt_profile_folders.h"

#include <unistd.h>

#include <QStandardPaths>
#include <QString>
#include <cerrno>
#include <system_error>

namespace velmaris::toolkit::qt {

namespace {

std::filesystem::path per_user_folder(QStandardPaths::StandardLocation location,
                                      const std::string& identifier) {
  const QString base = QStandardPaths::writableLocation(location);
  if (base.isEmpty()) return {};
  return std::filesystem::path(base.toStdString()) / identifier;
}

}  // namespace

Status ensure_folder(const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) {
    return fail("cannot create the folder " + folder.string() + ": " + error.message(),
                error.value());
  }
  // create_directories reports success for an existing path whatever it is.
  if (!std::filesystem::is_directory(folder, error)) {
    return fail("cannot create the folder " + folder.string() + ": it exists and is not a folder");
  }
  // The engine writes its storage from other threads and only logs when it cannot, so a
  // folder it cannot write would lose every cookie silently.
  if (::access(folder.c_str(), W_OK | X_OK) != 0) {
    const std::error_code cause(errno, std::generic_category());
    return fail("cannot write to the folder " + folder.string() + ": " + cause.message(),
                cause.value());
  }
  return {};
}

Result<ProfileFolders> prepare_profile_folders(const std::string& identifier) {
  ProfileFolders folders{
      .data = per_user_folder(QStandardPaths::GenericDataLocation, identifier),
      .cache = per_user_folder(QStandardPaths::GenericCacheLocation, identifier),
  };
  if (folders.data.empty() || folders.cache.empty()) {
    return fail("no per-user data folder for the web view");
  }
  if (auto created = ensure_folder(folders.data); !created) {
    return fail("web-view data folder: " + created.error().message, created.error().os_code);
  }
  if (auto created = ensure_folder(folders.cache); !created) {
    return fail("web-view cache folder: " + created.error().message, created.error().os_code);
  }
  return folders;
}

}  // namespace velmaris::toolkit::qt
