// Download files on Linux: renameat2 with RENAME_NOREPLACE, an exclusive copy across file
// systems, and the staging folder with mode 0700.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <string>
#include <system_error>

#include "base/posix/file_descriptor.h"
#include "window/download_files.h"

namespace velmaris::window {
namespace {

using base::posix::FileDescriptor;
using std::filesystem::path;

std::unexpected<Error> fail_errno(const std::string& what, int code) {
  return fail(what + ": " + std::generic_category().message(code), code);
}

// Removes `name` only while it is still the file `created` refers to: the folder is not ours
// alone, and whatever someone else put there meanwhile stays.
void remove_if_still_ours(const path& name, const FileDescriptor& created) {
  struct stat ours {};
  struct stat now {};
  if (::fstat(created.get(), &ours) != 0 || ::lstat(name.c_str(), &now) != 0) return;
  if (ours.st_dev == now.st_dev && ours.st_ino == now.st_ino) (void)::unlink(name.c_str());
}

Status copy_all(int from, int to) {
  std::array<char, 1 << 16> buffer{};
  while (true) {
    const ssize_t got = ::read(from, buffer.data(), buffer.size());
    if (got == 0) return {};
    if (got < 0) {
      if (errno == EINTR) continue;
      return fail_errno("cannot read the downloaded file", errno);
    }
    for (ssize_t written = 0; written < got;) {
      const ssize_t put = ::write(to, buffer.data() + written, static_cast<size_t>(got - written));
      if (put < 0) {
        if (errno == EINTR) continue;
        return fail_errno("cannot write the file", errno);
      }
      written += put;
    }
  }
}

// The move for when rename cannot: the destination is created exclusively, so, as with the
// rename, nothing there is ever replaced or followed.
Result<MoveOutcome> copy_exclusively(const path& from, const path& to) {
  FileDescriptor source(::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (!source.valid()) return fail_errno("cannot open the downloaded file", errno);
  struct stat info {};
  if (::fstat(source.get(), &info) != 0) {
    return fail_errno("cannot read the downloaded file", errno);
  }
  // O_EXCL with O_CREAT fails on any existing entry, a dangling link included, and never
  // follows a link.
  FileDescriptor target(
      ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, info.st_mode & 0777));
  if (!target.valid()) {
    if (errno == EEXIST) return MoveOutcome::name_taken;
    return fail_errno("cannot create " + to.string(), errno);
  }
  auto copied = copy_all(source.get(), target.get());
  // The staged file goes only once the copy is on disk.
  if (copied && ::fsync(target.get()) != 0) copied = fail_errno("cannot flush the file", errno);
  if (!copied) {
    remove_if_still_ours(to, target);
    return std::unexpected(copied.error());
  }
  if (target.close() != 0) return fail_errno("cannot close " + to.string(), errno);
  (void)::unlink(from.c_str());  // a leftover in the staging folder goes at the next start
  return MoveOutcome::moved;
}

}  // namespace

Result<MoveOutcome> move_without_replacing(const path& from, const path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
    return MoveOutcome::moved;
  }
  const int error = errno;
  if (error == EEXIST) return MoveOutcome::name_taken;
  // EXDEV: another file system. EINVAL: one without RENAME_NOREPLACE (some network and FUSE
  // file systems).
  if (error == EXDEV || error == EINVAL) return copy_exclusively(from, to);
  return fail_errno("cannot move the download to " + to.string(), error);
}

Status prepare_staging_folder(const path& folder) {
  std::error_code error;
  std::filesystem::create_directories(folder.parent_path(), error);
  if (error) return fail_errno("cannot create " + folder.parent_path().string(), error.value());
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    return fail_errno("cannot create " + folder.string(), errno);
  }
  // Opened without following a link, so the checks and the mode apply to this very folder.
  FileDescriptor opened(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!opened.valid()) return fail_errno("cannot open " + folder.string(), errno);
  struct stat info {};
  if (::fstat(opened.get(), &info) != 0) return fail_errno("cannot read " + folder.string(), errno);
  if (info.st_uid != ::geteuid()) return fail(folder.string() + " belongs to another user");
  if ((info.st_mode & 0777) != 0700 && ::fchmod(opened.get(), 0700) != 0) {
    return fail_errno("cannot make " + folder.string() + " private", errno);
  }
  std::filesystem::directory_iterator entries(folder, error);
  for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
    std::error_code ignored;
    std::filesystem::remove_all(entries->path(), ignored);  // links go, never their targets
  }
  if (error) return fail_errno("cannot empty " + folder.string(), error.value());
  return {};
}

}  // namespace velmaris::window
