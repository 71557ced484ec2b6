// The Linux counterpart of the per-user scheme registration: a desktop entry in the user's
// applications folder and the scheme's default in the user's mimeapps.list, both rewritten at
// every start, each replaced atomically (temporary file, then rename).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QStandardPaths>
#include <cerrno>
#include <filesystem>
#include <system_error>
#include <utility>

#include "base/posix/file_descriptor.h"
#include "deeplink/desktop_entry.h"
#include "deeplink/registration.h"

namespace velmaris::deeplink {
namespace {

namespace fs = std::filesystem;

using base::posix::FileDescriptor;

std::unexpected<Error> system_failure(const std::string& what, const fs::path& path, int code) {
  return fail(what + " " + path.string() + ": " + std::generic_category().message(code), code);
}

// Missing folders are created user-only, as the XDG base directory rules ask.
Status make_folders(const fs::path& folder) {
  fs::path partial;
  for (const auto& part : folder) {
    partial /= part;
    if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) {
      return system_failure("cannot create folder", partial, errno);
    }
  }
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0) return system_failure("cannot open", folder, errno);
  if (!S_ISDIR(info.st_mode)) return system_failure("cannot use folder", folder, ENOTDIR);
  return {};
}

Result<std::string> read_file_if_present(const fs::path& path) {
  FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.get() < 0) {
    if (errno == ENOENT) return std::string();
    return system_failure("cannot read", path, errno);
  }
  std::string content;
  char buffer[4096];
  for (;;) {
    const auto got = ::read(file.get(), buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return system_failure("cannot read", path, errno);
    if (got == 0) return content;
    content.append(buffer, static_cast<std::size_t>(got));
  }
}

// Writes a temporary file beside `path` and renames it over `path`, so readers see either the
// old or the new file, never a part. A symbolic link (a managed dotfile) is followed and its
// target replaced, so the link itself survives.
Status replace_file(fs::path path, std::string_view content) {
  std::error_code ignored;
  if (fs::is_symlink(path, ignored)) {
    if (auto target = fs::canonical(path, ignored); !ignored) path = target;
  }
  // Every start registers again, and after the first one the files hold this already: an
  // unchanged file is left alone, which spares the start two synced writes while the web
  // engine waits for the run loop.
  if (auto existing = read_file_if_present(path);
      existing && !existing->empty() && *existing == content) {
    return {};
  }
  if (auto status = make_folders(path.parent_path()); !status) return status;
  std::string temporary = path.string() + ".XXXXXX";
  FileDescriptor file(::mkostemp(temporary.data(), O_CLOEXEC));
  if (file.get() < 0) return system_failure("cannot write", path, errno);
  // mkostemp makes the file 0600; these files are meant to be read by the desktop.
  struct stat existing {};
  const mode_t mode = ::stat(path.c_str(), &existing) == 0 ? existing.st_mode & 07777 : 0644;
  int error = ::fchmod(file.get(), mode) == 0 ? 0 : errno;
  for (std::size_t done = 0; error == 0 && done < content.size();) {
    const auto written = ::write(file.get(), content.data() + done, content.size() - done);
    if (written < 0 && errno == EINTR) continue;
    if (written < 0)
      error = errno;
    else
      done += static_cast<std::size_t>(written);
  }
  if (error == 0 && ::fsync(file.get()) != 0) error = errno;
  if (file.close() != 0 && error == 0) error = errno;
  if (error == 0 && ::rename(temporary.c_str(), path.c_str()) != 0) error = errno;
  if (error != 0) {
    ::unlink(temporary.c_str());
    return system_failure("cannot write", path, error);
  }
  return {};
}

fs::path location(QStandardPaths::StandardLocation kind) {
  // The platform's own lookup, which honours XDG_DATA_HOME / XDG_CONFIG_HOME and their
  // defaults under the home folder.
  return fs::path(QStandardPaths::writableLocation(kind).toStdString());
}

}  // namespace

Status register_scheme(const toolkit::AppIdentity& identity, std::string_view scheme) {
  std::error_code error;
  const fs::path executable = fs::read_symlink("/proc/self/exe", error);
  if (error) return fail("cannot find the program's path: " + error.message(), error.value());
  const fs::path data = location(QStandardPaths::GenericDataLocation);
  const fs::path settings = location(QStandardPaths::GenericConfigLocation);
  if (data.empty() || settings.empty()) return fail("cannot find the user's data folders");

  const std::string desktop_id = identity.identifier + ".desktop";
  const std::string mime_type = "x-scheme-handler/" + std::string(scheme);
  const DesktopEntry entry{identity.product_name, identity.identifier, executable.string(),
                           mime_type};
  if (auto status = replace_file(data / "applications" / desktop_id, desktop_entry_text(entry));
      !status) {
    return status;
  }
  const fs::path mimeapps = settings / "mimeapps.list";
  auto current = read_file_if_present(mimeapps);
  if (!current) return std::unexpected(current.error());
  return replace_file(mimeapps, with_default_application(*current, mime_type, desktop_id));
}

}  // namespace velmaris::deeplink
