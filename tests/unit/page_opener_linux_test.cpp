// The opener on Linux: the checks before the file manager is asked, on real files, and the
// address text as the default handler receives it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <thread>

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

void PrintTo(const RevealCase& c, std::ostream* os) { *os << c.name; }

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

// xdg-open, as the opener runs it, replaced by a recorder: a fresh folder first on PATH.
class RecordingXdgOpen {
 public:
  RecordingXdgOpen() : previous_path_(std::getenv("PATH") ? std::getenv("PATH") : "") {
    std::random_device random;
    folder_ = fs::temp_directory_path() / ("velmaris-xdg-open-" + std::to_string(random()));
    fs::create_directories(folder_);
    const fs::path program = folder_ / "xdg-open";
    // Written aside and renamed, so the test never reads half a record.
    std::ofstream(program) << "#!/bin/sh\nprintf '%s' \"$1\" > \"$0.part\" && mv \"$0.part\" "
                              "\"$0.received\"\n";
    fs::permissions(program, fs::perms::owner_all);
    ::setenv("PATH", (folder_.string() + ":" + previous_path_).c_str(), 1);
  }
  ~RecordingXdgOpen() {
    ::setenv("PATH", previous_path_.c_str(), 1);
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }

  // What it was given, once it has run; nothing after `timeout`.
  std::optional<std::string> received(std::chrono::seconds timeout) const {
    const fs::path record = folder_ / "xdg-open.received";
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!fs::exists(record)) {
      if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::ifstream in(record, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

 private:
  std::string previous_path_;
  fs::path folder_;
};

TEST(SystemOpen, HandsAnAddressOverAsItsExactText) {
  // Escapes of unreserved characters, escaped delimiters, a fragment: all as the shell wrote
  // them.
  for (const std::string address : {
           "http://localhost:3000/api/auth/google?desk%74op=0&desktop=1",
           "https://example.com/a%2Fb%7e?q=%41%20x+y#fr%61g",
           "mailto:support@velmaris.com?subject=Hi%20there",
       }) {
    RecordingXdgOpen xdg_open;
    ASSERT_TRUE(open_with_system(address).has_value()) << address;
    EXPECT_EQ(xdg_open.received(std::chrono::seconds(20)), address);
  }
}

}  // namespace
}  // namespace velmaris::page
