// The opener on Linux: the checks before the file manager is asked, on real files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "page/opener.h"

namespace velmaris::page {
namespace {

namespace fs = std::filesystem;

// The platform's opener checks the path before it asks the file manager for anything.
struct RevealCase {
  const char* name;
  std::string path;
  std::string error;
};

class SystemReveal : public ::testing::TestWithParam<RevealCase> {};

TEST_P(SystemReveal, FailsWithItsText) {
  auto opener = make_opener_plugin();
  const auto status = opener->reveal_in_folder(fs::path(GetParam().path));
  ASSERT_FALSE(status.has_value());
  EXPECT_EQ(status.error().message, GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SystemReveal,
    ::testing::Values(RevealCase{"empty", "", "cannot make an empty path absolute"},
                      RevealCase{"nul", std::string("/tmp/a\0b", 8),
                                 "strings passed to WinAPI cannot contain NULs"},
                      RevealCase{"missing", "/nonexistent/velmaris/report.pdf",
                                 "path doesn't exist"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SystemReveal, RemovedFileDoesNotExist) {
  std::random_device random;
  const fs::path file =
      fs::temp_directory_path() / ("velmaris-reveal-" + std::to_string(random()) + ".pdf");
  std::ofstream(file) << "x";
  fs::remove(file);
  auto opener = make_opener_plugin();
  const auto status = opener->reveal_in_folder(file);
  ASSERT_FALSE(status.has_value());
  EXPECT_EQ(status.error().message, "path doesn't exist");
}

}  // namespace
}  // namespace velmaris::page
