// The staging folder on Linux: this user's alone, and never a link to somewhere else.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "support/temp_folder.h"
#include "window/download_files.h"

namespace velmaris::window {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;

TEST(PrepareStagingFolderLinux, MakesItPrivateWhateverModeItHad) {
  TempFolder profile;
  const fs::path staging = profile.path() / "download-staging";
  ASSERT_TRUE(prepare_staging_folder(staging).has_value());
  struct stat info {};
  ASSERT_EQ(::lstat(staging.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0700u);

  ASSERT_EQ(::chmod(staging.c_str(), 0755), 0);
  ASSERT_TRUE(prepare_staging_folder(staging).has_value());
  ASSERT_EQ(::lstat(staging.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0700u);
}

TEST(PrepareStagingFolderLinux, RefusesALinkInItsPlaceAndLeavesItsTargetAlone) {
  TempFolder profile;
  TempFolder elsewhere;
  std::ofstream(elsewhere.path() / "keep.txt") << "keep";
  const fs::path staging = profile.path() / "download-staging";
  fs::create_directory_symlink(elsewhere.path(), staging);

  const auto prepared = prepare_staging_folder(staging);
  EXPECT_FALSE(prepared.has_value());
  EXPECT_TRUE(fs::exists(elsewhere.path() / "keep.txt"));
  EXPECT_TRUE(fs::is_symlink(staging));
}

}  // namespace
}  // namespace velmaris::window
