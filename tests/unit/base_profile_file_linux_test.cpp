// The profile's own files on Linux: what only a POSIX system can plant at the name (a FIFO, a
// link to a device that never ends), and a file system that takes no more bytes.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>

#include "base/profile_file.h"
#include "support/temp_folder.h"

namespace velmaris::base {
namespace {

namespace fs = std::filesystem;
using velmaris::testing::TempFolder;

// A FIFO would block a plain open until a writer came; this test would hang (and hit the
// test's time limit) rather than fail if it did.
TEST(ProfileFileReadLinux, RefusesAFifoWithoutWaitingForAWriter) {
  TempFolder folder;
  const fs::path file = folder.path() / "zoom";
  ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
  const auto read = read_profile_file(file);
  ASSERT_FALSE(read.has_value());
  EXPECT_EQ(read.error().message, file.string() + " is a FIFO");
}

TEST(ProfileFileReadLinux, RefusesALinkToADeviceThatNeverEnds) {
  TempFolder folder;
  const fs::path file = folder.path() / "zoom";
  fs::create_symlink("/dev/zero", file);
  const auto read = read_profile_file(file);
  ASSERT_FALSE(read.has_value());
  EXPECT_EQ(read.error().message, file.string() + " is a symbolic link");
}

// A file system that takes no more bytes, as a full disk does: the process's file-size limit
// at 0 makes every write that would grow a file fail with EFBIG (SIGXFSZ ignored meanwhile).
class FullDisk {
 public:
  FullDisk() {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    previous_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit none = saved_;
    none.rlim_cur = 0;
    ::setrlimit(RLIMIT_FSIZE, &none);
  }
  ~FullDisk() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, previous_handler_);
  }
  FullDisk(const FullDisk&) = delete;
  FullDisk& operator=(const FullDisk&) = delete;

 private:
  rlimit saved_{};
  void (*previous_handler_)(int) = nullptr;
};

TEST(ProfileFileWriteLinux, ADiskThatIsFullKeepsTheOldFileAndLeavesNoPartialOne) {
  TempFolder folder;
  const fs::path file = folder.path() / "zoom";
  std::ofstream(file) << "90\n";
  Status written;
  {
    FullDisk full;
    written = write_profile_file(file, "110\n");
  }
  ASSERT_FALSE(written.has_value());
  EXPECT_EQ(written.error().os_code, EFBIG) << written.error().message;
  EXPECT_EQ(read_profile_file(file).value(), "90\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1);
}

TEST(ProfileFileWriteLinux, MakesTheFileTheUsersAlone) {
  TempFolder folder;
  const fs::path file = folder.path() / "zoom";
  ASSERT_TRUE(write_profile_file(file, "110\n").has_value());
  struct stat info {};
  ASSERT_EQ(::lstat(file.c_str(), &info), 0);
  EXPECT_TRUE(S_ISREG(info.st_mode));
  EXPECT_EQ(info.st_mode & 0777, 0600U);
}

}  // namespace
}  // namespace velmaris::base
