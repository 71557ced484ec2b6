// Download handling: the free-name choice on a real folder, the reservations of running
// downloads, and the finished notice.
#include "window/download_policy.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/recording_opener.h"
#include "support/temp_folder.h"

namespace velmaris::window {
namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kPid = 4242;

using testing::TempFolder;

enum class Kind { File, Folder, DanglingLink };

struct Entry {
  std::string name;
  Kind kind = Kind::File;
};

struct NameCase {
  const char* name;
  std::vector<Entry> present;
  std::string proposed;  // the proposed destination, relative to a folder of the engine
  std::string chosen;
};

class ChooseDownloadPath : public ::testing::TestWithParam<NameCase> {};

TEST_P(ChooseDownloadPath, PicksTheFirstFreeName) {
  const auto& c = GetParam();
  TempFolder folder;
  for (const auto& entry : c.present) {
    switch (entry.kind) {
      case Kind::File:
        folder.add_file(entry.name);
        break;
      case Kind::Folder:
        folder.add_folder(entry.name);
        break;
      case Kind::DanglingLink: {
        std::error_code error;
        fs::create_symlink(folder.path() / "nowhere", folder.path() / entry.name, error);
        if (error) GTEST_SKIP() << "no symbolic links here: " << error.message();
        break;
      }
    }
  }
  const auto chosen =
      choose_download_path(folder.path(), fs::path("/engine/folder") / c.proposed, kPid);
  ASSERT_TRUE(chosen.has_value());
  EXPECT_EQ(*chosen, folder.path() / c.chosen);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ChooseDownloadPath,
    ::testing::Values(
        NameCase{"free", {}, "report.pdf", "report.pdf"},
        NameCase{
            "second_number", {{"report.pdf"}, {"report (1).pdf"}}, "report.pdf", "report (2).pdf"},
        NameCase{"first_free_number_wins",
                 {{"report.pdf"}, {"report (2).pdf"}},
                 "report.pdf",
                 "report (1).pdf"},
        NameCase{
            "last_extension_only", {{"archive.tar.gz"}}, "archive.tar.gz", "archive.tar (1).gz"},
        NameCase{"no_extension", {{"notes"}}, "notes", "notes (1)"},
        NameCase{"dot_file_is_a_stem", {{".env"}}, ".env", ".env (1)"},
        NameCase{"trailing_dot", {{"report."}}, "report.", "report (1)."},
        NameCase{"taken_by_folder", {{"report.pdf", Kind::Folder}}, "report.pdf", "report (1).pdf"},
        NameCase{"taken_by_dangling_link",
                 {{"report.pdf", Kind::DanglingLink}},
                 "report.pdf",
                 "report (1).pdf"},
        NameCase{"no_file_name", {}, "", "download"},
        NameCase{"no_file_name_taken", {{"download"}, {"download (1)"}}, "", "download (2)"},
        NameCase{"dot_dot", {}, "..", "download"}, NameCase{"dot", {}, ".", "download"},
        NameCase{"climbing_name_stays_inside", {}, "../../../etc/cron.d/job", "job"},
        NameCase{"unicode_kept",
                 {{"Bericht \xC3\xBC.pdf"}},
                 "Bericht \xC3\xBC.pdf",
                 "Bericht \xC3\xBC (1).pdf"}),
    [](const auto& info) { return std::string(info.param.name); });

// File names are bytes on Linux and UTF-16 units on Windows; each has its own ill-formed ones.
template <class Char>
std::vector<std::basic_string<Char>> not_unicode_names();
template <>
[[maybe_unused]] std::vector<std::string> not_unicode_names<char>() {
  return {"r\xFF\xFEport.pdf", "\xC0\xAF.pdf" /* overlong */, "\xED\xA0\x80.pdf" /* surrogate */};
}
template <>
[[maybe_unused]] std::vector<std::wstring> not_unicode_names<wchar_t>() {
  return {std::wstring(L"r") + wchar_t(0xD800) + L"port.pdf",
          wchar_t(0xDC00) + std::wstring(L".pdf")};
}

TEST(ChooseDownloadPath, NameThatIsNotUnicodeCountsAsAbsent) {
  TempFolder folder;
  for (const auto& name : not_unicode_names<fs::path::value_type>()) {
    EXPECT_EQ(choose_download_path(folder.path(), fs::path("engine") / fs::path(name), kPid),
              folder.path() / "download");
  }
}

TEST(ChooseDownloadPath, NameWithNulCountsAsAbsent) {
  TempFolder folder;
  const std::string name("report.pdf\0.exe", 15);
  EXPECT_EQ(choose_download_path(folder.path(), fs::path("/engine") / name, kPid),
            folder.path() / "download");
}

TEST(ChooseDownloadPath, AfterAllNumbersTheLastResortNameIsTestedAndNumberedToo) {
  TempFolder folder;
  folder.add_file("report.pdf");
  for (int k = 1; k <= numbered_name_limit; ++k) {
    folder.add_file("report (" + std::to_string(k) + ").pdf");
  }
  EXPECT_EQ(choose_download_path(folder.path(), "report.pdf", kPid),
            folder.path() / "report-4242.dup.pdf");

  folder.add_file("report-4242.dup.pdf");
  EXPECT_EQ(choose_download_path(folder.path(), "report.pdf", kPid),
            folder.path() / "report-4242.dup (1).pdf");
}

TEST(ChooseDownloadPath, ReservedPathsCountAsTaken) {
  TempFolder folder;
  const std::set<fs::path> reserved = {folder.path() / "report.pdf",
                                       folder.path() / "report (1).pdf"};
  EXPECT_EQ(choose_download_path(folder.path(), "report.pdf", kPid, reserved),
            folder.path() / "report (2).pdf");
}

class DownloadPolicyTest : public ::testing::Test {
 protected:
  DownloadPolicy policy_in(DownloadPlaces places) {
    return DownloadPolicy(std::move(places),
                          [this](const fs::path& path) { return opener.reveal_in_folder(path); });
  }
  DownloadPolicy policy_in(const fs::path& downloads) {
    return policy_in(DownloadPlaces{
        .downloads_folder = [downloads] { return downloads; },
        .temporary_folder = [] { return fs::path("/nowhere"); },
        .process_id = kPid,
    });
  }

  testing::RecordingOpener opener;
  TempFolder folder;
};

TEST_F(DownloadPolicyTest, TwoRunningDownloadsNeverShareAName) {
  auto policy = policy_in(folder.path());
  fs::path first = "/engine/report.pdf";
  fs::path second = "/engine/report.pdf";
  ASSERT_TRUE(policy.requested("http://h/report", first));
  ASSERT_TRUE(policy.requested("http://h/report", second));
  EXPECT_EQ(first, folder.path() / "report.pdf");
  EXPECT_EQ(second, folder.path() / "report (1).pdf");

  // A failed download frees its name again.
  policy.finished(first, false);
  fs::path third = "/engine/report.pdf";
  ASSERT_TRUE(policy.requested("http://h/report", third));
  EXPECT_EQ(third, folder.path() / "report.pdf");
}

TEST_F(DownloadPolicyTest, AnAddressThatDoesNotParseIsRefusedUntouched) {
  auto policy = policy_in(folder.path());
  fs::path destination = "/engine/report.pdf";
  EXPECT_FALSE(policy.requested("http://exa mple.com/report.pdf", destination));
  EXPECT_EQ(destination, fs::path("/engine/report.pdf"));
  fs::path next = "/engine/report.pdf";
  ASSERT_TRUE(policy.requested("blob:http://localhost:3000/5f0c", next));
  EXPECT_EQ(next, folder.path() / "report.pdf") << "the refused one reserved nothing";
}

TEST_F(DownloadPolicyTest, FallsBackToTheTemporaryFolder) {
  auto policy = policy_in(DownloadPlaces{
      .downloads_folder = [] { return std::nullopt; },
      .temporary_folder = [this] { return folder.path(); },
      .process_id = kPid,
  });
  folder.add_file("report.pdf");
  fs::path destination = "/engine/report.pdf";
  ASSERT_TRUE(policy.requested("http://h/report", destination));
  EXPECT_EQ(destination, folder.path() / "report (1).pdf");
}

TEST_F(DownloadPolicyTest, LooksTheFolderUpForEveryDownload) {
  TempFolder other;
  std::vector<fs::path> folders = {folder.path(), other.path()};
  std::size_t next = 0;
  auto policy = policy_in(DownloadPlaces{
      .downloads_folder = [&] { return folders[next++]; },
      .temporary_folder = {},
      .process_id = kPid,
  });
  fs::path first = "/engine/a.txt";
  fs::path second = "/engine/a.txt";
  ASSERT_TRUE(policy.requested("http://h/a", first));
  ASSERT_TRUE(policy.requested("http://h/a", second));
  EXPECT_EQ(first, folder.path() / "a.txt");
  EXPECT_EQ(second, other.path() / "a.txt");
}

TEST_F(DownloadPolicyTest, OnlyASuccessfulDownloadIsRevealed) {
  auto policy = policy_in(folder.path());
  policy.finished(folder.path() / "a.txt", false);
  EXPECT_TRUE(opener.revealed.empty());
  policy.finished(folder.path() / "a.txt", true);
  EXPECT_EQ(opener.revealed, std::vector<fs::path>{folder.path() / "a.txt"});
}

TEST_F(DownloadPolicyTest, ARevealFailureIsDropped) {
  auto policy = policy_in(folder.path());
  opener.fail_calls = true;
  policy.finished(folder.path() / "gone.txt", true);
  EXPECT_EQ(opener.revealed.size(), 1u);
}

}  // namespace
}  // namespace velmaris::window
