#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <system_error>

#include "base/posix/file_descriptor.h"
#include "base/profile_file.h"

namespace velmaris::base {
namespace {

namespace fs = std::filesystem;
using posix::FileDescriptor;

std::unexpected<Error> system_failure(const std::string& what, const fs::path& path, int code) {
  return fail(what + " " + path.string() + ": " + std::generic_category().message(code), code);
}

std::string_view kind_of(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

// 0, or the error number of the write that failed.
int write_all(int fd, std::string_view content) {
  for (std::size_t done = 0; done < content.size();) {
    const auto written = ::write(fd, content.data() + done, content.size() - done);
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return errno;
    done += static_cast<std::size_t>(written);
  }
  return 0;
}

}  // namespace

Result<std::optional<std::string>> read_profile_file(const fs::path& path) {
  // O_NOFOLLOW: a link at the name is refused rather than read through. O_NONBLOCK: opening a
  // FIFO would otherwise wait for a writer; the type check below turns it away at once.
  FileDescriptor file(
      ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!file.valid()) {
    const int code = errno;
    // ENOTDIR: a file where the folder belongs; there is no folder for the file to be in, which
    // whoever needs the folder reports.
    if (code == ENOENT || code == ENOTDIR) return std::nullopt;
    if (code == ELOOP) return fail(path.string() + " is a symbolic link", code);
    return system_failure("cannot open", path, code);
  }
  struct stat info {};
  if (::fstat(file.get(), &info) != 0) return system_failure("cannot read", path, errno);
  if (!S_ISREG(info.st_mode)) {
    return fail(path.string() + " is " + std::string(kind_of(info.st_mode)));
  }
  const std::string too_large =
      path.string() + " is larger than " + std::to_string(profile_file_size_limit) + " bytes";
  if (static_cast<std::uintmax_t>(info.st_size) > profile_file_size_limit) return fail(too_large);
  // The size was read before the content: a file that grows meanwhile is cut off at the limit
  // and refused, never read on without end.
  std::string content(profile_file_size_limit + 1, '\0');
  std::size_t got = 0;
  while (got < content.size()) {
    const auto read = ::read(file.get(), content.data() + got, content.size() - got);
    if (read < 0 && errno == EINTR) continue;
    if (read < 0) return system_failure("cannot read", path, errno);
    if (read == 0) break;
    got += static_cast<std::size_t>(read);
  }
  if (got > profile_file_size_limit) return fail(too_large);
  content.resize(got);
  return content;
}

Status write_profile_file(const fs::path& path, std::string_view content) {
  if (content.size() > profile_file_size_limit) {
    return fail("cannot write " + path.string() + ": more than " +
                std::to_string(profile_file_size_limit) + " bytes");
  }
  // mkostemp opens with O_CREAT | O_EXCL, and O_NOFOLLOW on top: a name someone else chose
  // (a link planted at a guessed name included) is never opened, a fresh one is tried instead.
  std::string temporary = path.string() + ".XXXXXX";
  FileDescriptor file(::mkostemp(temporary.data(), O_CLOEXEC | O_NOFOLLOW));
  if (!file.valid()) return system_failure("cannot write", path, errno);
  int error = write_all(file.get(), content);
  if (error == 0 && ::fsync(file.get()) != 0) error = errno;
  if (file.close() != 0 && error == 0) error = errno;
  // rename replaces the name itself: a link at `path` goes, and its target is left alone.
  if (error == 0 && ::rename(temporary.c_str(), path.c_str()) != 0) error = errno;
  if (error != 0) {
    ::unlink(temporary.c_str());
    return system_failure("cannot write", path, error);
  }
  // The rename reaches the disk with the folder. Not checked: some file systems refuse to sync
  // a folder, and the file itself is complete either way.
  const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
  if (FileDescriptor opened(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
      opened.valid()) {
    (void)::fsync(opened.get());
  }
  return {};
}

}  // namespace velmaris::base
