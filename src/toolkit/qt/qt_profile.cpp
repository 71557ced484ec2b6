#include "toolkit/qt/qt_profile.h"

#include <QString>

namespace velmaris::toolkit::qt {

std::unique_ptr<QWebEngineProfile> create_persistent_profile(const std::string& identifier,
                                                             const ProfileFolders& folders) {
  // A storage name makes the profile persistent (a nameless one is off the record).
  auto profile = std::make_unique<QWebEngineProfile>(QString::fromStdString(identifier));
  profile->setPersistentStoragePath(QString::fromStdString(folders.data.string()));
  profile->setCachePath(QString::fromStdString(folders.cache.string()));
  return profile;
}

}  // namespace velmaris::toolkit::qt
