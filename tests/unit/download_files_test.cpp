// The system's side of downloads on real folders: the move that never replaces anything, on
// one file system and across two, and the staging folder emptied at start.
#include "window/download_files.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "support/temp_folder.h"

namespace velmaris::window {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;

std::string content_of(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void write(const fs::path& file, std::string_view content) {
  std::ofstream(file, std::ios::binary) << content;
}

// A folder on another file system than the temporary folder (a tmpfs), when there is one.
std::optional<fs::path> another_device() {
  const fs::path other = VELMARIS_TEST_OTHER_DEVICE_FOLDER;
  std::error_code error;
  if (!fs::is_directory(other, error)) return std::nullopt;
  return other;
}

// What is in the way at the destination.
enum class InTheWay { File, Folder, DanglingLink, LinkToAFileOutside };

struct TakenCase {
  const char* name;
  InTheWay in_the_way;
};

void PrintTo(const TakenCase& c, std::ostream* os) { *os << c.name; }

class MoveWithoutReplacing : public ::testing::TestWithParam<TakenCase> {
 protected:
  // Puts the obstacle at `to`; false when this system cannot make symbolic links.
  bool block(const fs::path& to, const fs::path& outside) {
    std::error_code error;
    switch (GetParam().in_the_way) {
      case InTheWay::File:
        write(to, "earlier");
        break;
      case InTheWay::Folder:
        fs::create_directory(to);
        break;
      case InTheWay::DanglingLink:
        fs::create_symlink(outside, to, error);
        break;
      case InTheWay::LinkToAFileOutside:
        write(outside, "outside");
        fs::create_symlink(outside, to, error);
        break;
    }
    return !error;
  }

  // The obstacle is as it was, and nothing was written through a link.
  void expect_untouched(const fs::path& to, const fs::path& outside) {
    switch (GetParam().in_the_way) {
      case InTheWay::File:
        EXPECT_EQ(content_of(to), "earlier");
        break;
      case InTheWay::Folder:
        EXPECT_TRUE(fs::is_directory(to));
        EXPECT_TRUE(fs::is_empty(to));
        break;
      case InTheWay::DanglingLink:
        EXPECT_TRUE(fs::is_symlink(to));
        EXPECT_EQ(fs::read_symlink(to), outside);
        EXPECT_FALSE(fs::exists(outside)) << "nothing was created through the link";
        break;
      case InTheWay::LinkToAFileOutside:
        EXPECT_TRUE(fs::is_symlink(to));
        EXPECT_EQ(content_of(outside), "outside");
        break;
    }
  }

  void check_refused(const TempFolder& staging) {
    TempFolder downloads;
    TempFolder elsewhere;
    const fs::path from = staging.path() / "report.pdf";
    const fs::path to = downloads.path() / "report.pdf";
    const fs::path outside = elsewhere.path() / "target.pdf";
    write(from, "download");
    if (!block(to, outside)) GTEST_SKIP() << "no symbolic links here";

    const auto moved = move_without_replacing(from, to);
    ASSERT_TRUE(moved.has_value()) << moved.error().message;
    EXPECT_EQ(*moved, MoveOutcome::name_taken);
    EXPECT_EQ(content_of(from), "download") << "the staged file is still there";
    expect_untouched(to, outside);
  }
};

TEST_P(MoveWithoutReplacing, LeavesWhatIsInTheWayAlone) {
  TempFolder staging;
  check_refused(staging);
}

TEST_P(MoveWithoutReplacing, LeavesWhatIsInTheWayAloneAcrossFileSystems) {
  const auto other = another_device();
  if (!other) GTEST_SKIP() << "no second file system here";
  TempFolder staging("velmaris-other-device-", *other);
  check_refused(staging);
}

INSTANTIATE_TEST_SUITE_P(
    Table, MoveWithoutReplacing,
    ::testing::Values(TakenCase{"file", InTheWay::File}, TakenCase{"folder", InTheWay::Folder},
                      TakenCase{"dangling_link", InTheWay::DanglingLink},
                      TakenCase{"link_to_a_file_outside", InTheWay::LinkToAFileOutside}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MoveWithoutReplacingAFreeName, MovesTheFile) {
  TempFolder staging;
  TempFolder downloads;
  const std::string content(300000, 'x');  // more than one buffer of the copy
  write(staging.path() / "report.pdf", content);
  const auto moved =
      move_without_replacing(staging.path() / "report.pdf", downloads.path() / "report (1).pdf");
  ASSERT_TRUE(moved.has_value()) << moved.error().message;
  EXPECT_EQ(*moved, MoveOutcome::moved);
  EXPECT_EQ(content_of(downloads.path() / "report (1).pdf"), content);
  EXPECT_FALSE(fs::exists(staging.path() / "report.pdf"));
}

TEST(MoveWithoutReplacingAFreeName, CopiesAcrossFileSystemsAndRemovesTheStagedFile) {
  const auto other = another_device();
  if (!other) GTEST_SKIP() << "no second file system here";
  TempFolder staging("velmaris-other-device-", *other);
  TempFolder downloads;
  const std::string content(300000, 'y');
  write(staging.path() / "report.pdf", content);
  const auto moved =
      move_without_replacing(staging.path() / "report.pdf", downloads.path() / "report.pdf");
  ASSERT_TRUE(moved.has_value()) << moved.error().message;
  EXPECT_EQ(*moved, MoveOutcome::moved);
  EXPECT_EQ(content_of(downloads.path() / "report.pdf"), content);
  EXPECT_FALSE(fs::exists(staging.path() / "report.pdf"));
}

TEST(MoveWithoutReplacingAFreeName, IntoAFolderThatIsGoneFailsAndKeepsTheFile) {
  TempFolder staging;
  TempFolder downloads;
  write(staging.path() / "report.pdf", "download");
  const auto moved = move_without_replacing(staging.path() / "report.pdf",
                                            downloads.path() / "gone" / "report.pdf");
  EXPECT_FALSE(moved.has_value());
  EXPECT_EQ(content_of(staging.path() / "report.pdf"), "download");
}

TEST(PrepareStagingFolder, CreatesItAndEmptiesWhatAnEarlierRunLeft) {
  TempFolder profile;
  TempFolder elsewhere;
  const fs::path staging = profile.path() / "nested" / "download-staging";
  ASSERT_TRUE(prepare_staging_folder(staging).has_value());
  EXPECT_TRUE(fs::is_directory(staging));

  fs::create_directories(staging / "3");
  write(staging / "3" / "report.pdf.download", "partial");
  write(staging / "leftover", "x");
  write(elsewhere.path() / "keep.txt", "keep");
  std::error_code no_links;
  fs::create_directory_symlink(elsewhere.path(), staging / "link", no_links);

  ASSERT_TRUE(prepare_staging_folder(staging).has_value());
  EXPECT_TRUE(fs::is_empty(staging));
  EXPECT_EQ(content_of(elsewhere.path() / "keep.txt"), "keep") << "a link's target is not emptied";
}

}  // namespace
}  // namespace velmaris::window
