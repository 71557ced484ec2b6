// A symbolic link for tests that plant one, where the system makes them. libstdc++ for mingw
// has no create_symlink, so Windows builds call the system; Wine 8 answers that call with
// success and makes no link, so the link is looked for afterwards. A test skips where this
// returns false.
#pragma once

#ifdef _WIN32
#include <windows.h>
#endif

#include <filesystem>
#include <system_error>

namespace velmaris::testing {

[[nodiscard]] inline bool make_symlink(const std::filesystem::path& target,
                                       const std::filesystem::path& link) {
#ifdef _WIN32
  const DWORD kind = std::filesystem::is_directory(target) ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0;
  if (!CreateSymbolicLinkW(link.c_str(), target.c_str(),
                           kind | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE)) {
    return false;
  }
  const DWORD attributes = GetFileAttributesW(link.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
#else
  std::error_code error;
  std::filesystem::create_symlink(target, link, error);
  return !error;
#endif
}

}  // namespace velmaris::testing
