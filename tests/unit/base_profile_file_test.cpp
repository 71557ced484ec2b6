// The profile's own files on a real folder: what a read finds at the name (a table of what may
// stand there) and what a write leaves behind, on both platforms.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "base/profile_file.h"
#include "support/symlink.h"
#include "support/temp_folder.h"

namespace velmaris::base {
namespace {

namespace fs = std::filesystem;
using velmaris::testing::TempFolder;

bool write_text(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  return static_cast<bool>(out.flush());
}

std::string text_of(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The names in `folder`, sorted.
std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

struct ReadCase {
  const char* name;
  // Puts something at `file` (`elsewhere` is a folder outside its own); false where the system
  // cannot make it.
  std::function<bool(const fs::path& file, const fs::path& elsewhere)> plant;
  // The content read, or nothing for "absent"; ignored when `refused` is set.
  std::optional<std::string> content;
  // Refused with an error whose message contains this.
  const char* refused = nullptr;
};

void PrintTo(const ReadCase& c, std::ostream* out) { *out << c.name; }

class ProfileFileRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ProfileFileRead, TakesOnlyARegularFileWithinTheLimit) {
  const ReadCase& c = GetParam();
  TempFolder folder;
  TempFolder elsewhere;
  const fs::path file = folder.path() / "zoom";
  if (!c.plant(file, elsewhere.path())) GTEST_SKIP() << "no symbolic links here";
  const auto read = read_profile_file(file);
  if (c.refused != nullptr) {
    ASSERT_FALSE(read.has_value()) << "read " << read->value_or("nothing");
    EXPECT_NE(read.error().message.find(c.refused), std::string::npos) << read.error().message;
    EXPECT_NE(read.error().message.find(file.string()), std::string::npos)
        << "names the file: " << read.error().message;
    return;
  }
  ASSERT_TRUE(read.has_value()) << read.error().message;
  EXPECT_EQ(*read, c.content);
}

const std::string kAtTheLimit(profile_file_size_limit, '7');

INSTANTIATE_TEST_SUITE_P(
    Table, ProfileFileRead,
    ::testing::Values(
        ReadCase{"regular_file",
                 [](const fs::path& file, auto&) { return write_text(file, "120\n"); }, "120\n"},
        ReadCase{"empty_file", [](const fs::path& file, auto&) { return write_text(file, ""); },
                 ""},
        ReadCase{"nothing_there", [](auto&, auto&) { return true; }, std::nullopt},
        ReadCase{"no_folder_either",
                 [](const fs::path& file, auto&) { return fs::remove(file.parent_path()); },
                 std::nullopt},
        ReadCase{"a_file_where_the_folder_belongs",
                 [](const fs::path& file, auto&) {
                   return fs::remove(file.parent_path()) && write_text(file.parent_path(), "x");
                 },
                 std::nullopt},
        ReadCase{"exactly_the_limit",
                 [](const fs::path& file, auto&) { return write_text(file, kAtTheLimit); },
                 kAtTheLimit},
        ReadCase{"one_byte_past_the_limit",
                 [](const fs::path& file, auto&) { return write_text(file, kAtTheLimit + "7"); },
                 std::nullopt, "larger than 65536 bytes"},
        ReadCase{"a_folder", [](const fs::path& file, auto&) { return fs::create_directory(file); },
                 std::nullopt, ""},
        ReadCase{"a_link_to_a_document",
                 [](const fs::path& file, const fs::path& elsewhere) {
                   return write_text(elsewhere / "statement.txt", "120\n") &&
                          velmaris::testing::make_symlink(elsewhere / "statement.txt", file);
                 },
                 std::nullopt, "link"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ProfileFileWrite, ReplacesTheFileWholeAndLeavesNothingBeside) {
  TempFolder folder;
  const fs::path file = folder.path() / "zoom";
  write_text(file, "90\n");
  ASSERT_TRUE(write_profile_file(file, "110\n").has_value());
  EXPECT_EQ(text_of(file), "110\n");
  EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{"zoom"});
  // And where nothing was yet.
  ASSERT_TRUE(write_profile_file(folder.path() / "other", "x").has_value());
  EXPECT_EQ(read_profile_file(folder.path() / "other").value(), "x");
}

TEST(ProfileFileWrite, ReplacesALinkAtTheNameAndNeverWritesThroughIt) {
  TempFolder folder;
  TempFolder elsewhere;
  const fs::path document = elsewhere.path() / "statement.txt";
  write_text(document, "my statement\n");
  const fs::path file = folder.path() / "zoom";
  // A link at the name, and one at the name the shell once used for its partial file.
  if (!velmaris::testing::make_symlink(document, file) ||
      !velmaris::testing::make_symlink(document, folder.path() / "zoom.new")) {
    GTEST_SKIP() << "no symbolic links here";
  }

  ASSERT_TRUE(write_profile_file(file, "110\n").has_value());
  EXPECT_EQ(text_of(document), "my statement\n");
  EXPECT_FALSE(fs::is_symlink(file));
  EXPECT_EQ(read_profile_file(file).value(), "110\n");
  EXPECT_EQ(names_in(folder.path()), (std::vector<std::string>{"zoom", "zoom.new"}));
}

TEST(ProfileFileWrite, FailsWhereTheNameCannotBeReplacedAndLeavesNoPartialFile) {
  TempFolder folder;
  const fs::path file = folder.path() / "zoom";
  fs::create_directories(file / "inside");
  const auto written = write_profile_file(file, "110\n");
  ASSERT_FALSE(written.has_value());
  EXPECT_NE(written.error().message.find(file.string()), std::string::npos)
      << written.error().message;
  EXPECT_TRUE(fs::is_directory(file / "inside"));
  EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{"zoom"});
}

TEST(ProfileFileWrite, RefusesMoreThanItWouldReadBack) {
  TempFolder folder;
  const fs::path file = folder.path() / "zoom";
  EXPECT_FALSE(write_profile_file(file, std::string(profile_file_size_limit + 1, 'x')));
  EXPECT_TRUE(names_in(folder.path()).empty());
}

}  // namespace
}  // namespace velmaris::base
