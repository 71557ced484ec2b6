// Download handling: the free-name choice on a real folder with its long-name and link cases,
// landing a finished file under the next free name, and the policy from request to reveal with
// its staging places.
#include "window/download_policy.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "support/recording_opener.h"
#include "support/temp_folder.h"

namespace velmaris::window {
namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kPid = 4242;

using testing::TempFolder;

enum class Kind { File, Folder, DanglingLink, LinkToFile };

struct Entry {
  std::string name;
  Kind kind = Kind::File;
};

struct NameCase {
  const char* name;
  std::vector<Entry> present;
  std::string proposed;  // the proposed destination, relative to a folder of the engine
  std::string chosen;
  NameLimits limits = {};
};

// Makes the entries of a table case; false when this system cannot make symbolic links.
bool make_entries(const TempFolder& folder, const std::vector<Entry>& entries) {
  for (const auto& entry : entries) {
    std::error_code error;
    switch (entry.kind) {
      case Kind::File:
        folder.add_file(entry.name);
        break;
      case Kind::Folder:
        folder.add_folder(entry.name);
        break;
      case Kind::DanglingLink:
        fs::create_symlink(folder.path() / "nowhere", folder.path() / entry.name, error);
        break;
      case Kind::LinkToFile:
        folder.add_file("target");
        fs::create_symlink(folder.path() / "target", folder.path() / entry.name, error);
        break;
    }
    if (error) return false;
  }
  return true;
}

void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }

class ChooseDownloadPath : public ::testing::TestWithParam<NameCase> {};

TEST_P(ChooseDownloadPath, PicksTheFirstFreeName) {
  const auto& c = GetParam();
  TempFolder folder;
  if (!make_entries(folder, c.present)) GTEST_SKIP() << "no symbolic links here";
  const auto chosen = choose_download_path(folder.path(), fs::path("/engine/folder") / c.proposed,
                                           kPid, {}, c.limits);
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
        NameCase{"taken_by_link_to_a_file",
                 {{"report.pdf", Kind::LinkToFile}},
                 "report.pdf",
                 "report (1).pdf"},
        NameCase{"file_folder_and_dangling_link",
                 {{"collide.pdf"},
                  {"collide (1).pdf", Kind::Folder},
                  {"collide (2).pdf", Kind::DanglingLink}},
                 "collide.pdf",
                 "collide (3).pdf"},
        // Names too long for the system lose code points at the end of the stem, never the
        // extension or the number.
        NameCase{"long_name_shortened",
                 {},
                 "abcdefghijklmnopqrst.pdf",
                 "abcdefghijkl.pdf",
                 {.component = 16}},
        NameCase{"long_name_shortened_and_numbered",
                 {{"abcdefghijkl.pdf"}},
                 "abcdefghijklmnopqrst.pdf",
                 "abcdefgh (1).pdf",
                 {.component = 16}},
        NameCase{"long_name_numbers_grow_into_the_stem",
                 {{"abcdefghijkl.pdf"}, {"abcdefgh (1).pdf"}},
                 "abcdefghijklmnopqrst.pdf",
                 "abcdefgh (2).pdf",
                 {.component = 16}},
        NameCase{"extension_longer_than_the_name_allows",
                 {},
                 "a.bcdefghijklmnopqrstuvwxyz",
                 "a.bcdefghijklmn",
                 {.component = 15}},
        NameCase{"no_file_name", {}, "", "download"},
        NameCase{"no_file_name_taken", {{"download"}, {"download (1)"}}, "", "download (2)"},
        NameCase{"dot_dot", {}, "..", "download"}, NameCase{"dot", {}, ".", "download"},
        NameCase{"climbing_name_stays_inside", {}, "../../../etc/cron.d/job", "job"},
        NameCase{"unicode_kept",
                 {{"Bericht \xC3\xBC.pdf"}},
                 "Bericht \xC3\xBC.pdf",
                 "Bericht \xC3\xBC (1).pdf"}),
    [](const auto& info) { return std::string(info.param.name); });

struct SafeNameCase {
  const char* name;
  std::u32string_view given;
  NameRules rules;
  std::optional<std::u32string_view> safe;  // nothing: no name is left
};

void PrintTo(const SafeNameCase& c, std::ostream* os) { *os << c.name; }

class SafeFileName : public ::testing::TestWithParam<SafeNameCase> {};

// Shown as UTF-8 when a case fails.
std::optional<std::string> utf8(std::optional<std::u32string_view> text) {
  if (!text) return std::nullopt;
  const auto bytes = fs::path(std::u32string(*text)).u8string();
  return std::string(bytes.begin(), bytes.end());
}

TEST_P(SafeFileName, RemovesWhatHidesOrBreaksAName) {
  const auto& c = GetParam();
  EXPECT_EQ(utf8(safe_file_name(c.given, c.rules)), utf8(c.safe));
}

constexpr auto kPosix = NameRules::posix;
constexpr auto kWindows = NameRules::windows;

INSTANTIATE_TEST_SUITE_P(
    Table, SafeFileName,
    ::testing::Values(
        SafeNameCase{"plain", U"report.pdf", kWindows, U"report.pdf"},
        SafeNameCase{"dot_file", U".env", kWindows, U".env"},
        SafeNameCase{"right_to_left_override", U"report\u202Efdp.exe", kPosix, U"reportfdp.exe"},
        SafeNameCase{"right_to_left_override_windows", U"report\u202Efdp.exe", kWindows,
                     U"reportfdp.exe"},
        SafeNameCase{"bidi_marks_embeddings_and_isolates",
                     U"\u200Ea\u200Fb\u202Ac\u202Bd\u202Ce\u202Df\u2066g\u2067h\u2068i\u2069.txt",
                     kPosix, U"abcdefghi.txt"},
        SafeNameCase{"c0_del_and_c1", U"\x01tab\there\r\n\x7F\u0080\u0085\u009F.txt", kPosix,
                     U"tabhere.txt"},
        SafeNameCase{"right_to_left_letters_kept", U"\u05D3\u05D5\u05D7.pdf", kPosix,
                     U"\u05D3\u05D5\u05D7.pdf"},
        SafeNameCase{"empty", U"", kPosix, std::nullopt},
        SafeNameCase{"dot", U".", kPosix, std::nullopt},
        SafeNameCase{"dot_dot", U"..", kPosix, std::nullopt},
        SafeNameCase{"dots_and_spaces", U" . .. ", kPosix, std::nullopt},
        SafeNameCase{"only_controls", U"\u202E\x1B", kPosix, std::nullopt},
        SafeNameCase{"dots_around_a_control", U".\u202E.", kWindows, std::nullopt},
        // What Windows alone refuses or reads as something else stays on Linux.
        SafeNameCase{"reserved_characters_kept", U"a<b>c:d\"e|f?g*h\\i.txt", kPosix,
                     U"a<b>c:d\"e|f?g*h\\i.txt"},
        SafeNameCase{"reserved_characters", U"a<b>c:d\"e|f?g*h\\i/j.txt", kWindows,
                     U"a_b_c_d_e_f_g_h_i_j.txt"},
        SafeNameCase{"stream_name", U"notes.txt:hidden", kWindows, U"notes.txt_hidden"},
        SafeNameCase{"trailing_dots_and_spaces_kept", U"report. .", kPosix, U"report. ."},
        SafeNameCase{"trailing_dots_and_spaces", U"report.pdf. . ", kWindows, U"report.pdf"},
        SafeNameCase{"trailing_dots_after_a_control", U"report.\u202E", kWindows, U"report"},
        SafeNameCase{"device_name_kept", U"CON", kPosix, U"CON"},
        SafeNameCase{"device_name", U"CON", kWindows, U"_CON"},
        SafeNameCase{"device_name_any_case_with_extension", U"nul.tar.gz", kWindows,
                     U"_nul.tar.gz"},
        SafeNameCase{"device_name_with_trailing_spaces", U"Com1 .txt", kWindows, U"_Com1 .txt"},
        SafeNameCase{"device_name_with_trailing_dot", U"aux.", kWindows, U"_aux"},
        SafeNameCase{"device_names", U"prn.pdf", kWindows, U"_prn.pdf"},
        SafeNameCase{"numbered_devices", U"LPT9", kWindows, U"_LPT9"},
        SafeNameCase{"device_zero", U"com0.log", kWindows, U"_com0.log"},
        SafeNameCase{"superscript_devices", U"LPT\u00B3.txt", kWindows, U"_LPT\u00B3.txt"},
        SafeNameCase{"console_devices", U"conout$.txt", kWindows, U"_conout$.txt"},
        SafeNameCase{"longer_than_a_device", U"COM10.txt", kWindows, U"COM10.txt"},
        SafeNameCase{"device_inside_a_name", U"CONSOLE.txt", kWindows, U"CONSOLE.txt"},
        SafeNameCase{"device_after_the_first_dot", U"report.con", kWindows, U"report.con"}),
    [](const auto& info) { return std::string(info.param.name); });

// The name a download starts from is the safe one, numbered like any other.
TEST(ChooseDownloadPath, StartsFromTheSafeName) {
  TempFolder folder;
  folder.add_file("reportfdp.exe");
  EXPECT_EQ(choose_download_path(folder.path(), fs::path(u8"/engine/report\u202Efdp.exe"), kPid),
            folder.path() / "reportfdp (1).exe");
  EXPECT_EQ(choose_download_path(folder.path(), fs::path("/engine/. ."), kPid),
            folder.path() / "download");
  EXPECT_EQ(choose_download_path(folder.path(), fs::path("/engine/con.txt"), kPid, {},
                                 {.rules = NameRules::windows}),
            folder.path() / "_con.txt");
}

// A cut stem is the whole name when nothing follows it: never "." or "..", nor, on Windows,
// a name that ends in a dot or a space.
TEST(CandidateName, ACutLeavesNoNameTheRulesRefuse) {
  const DownloadName dots = {.stem = fs::path(std::string(20, '.') + "x"), .extension = {}};
  EXPECT_EQ(candidate_name(dots, 0, kPid, {}, {.component = 2}), "do");
  const DownloadName spaced = {.stem = "ab. . cdefgh", .extension = {}};
  EXPECT_EQ(candidate_name(spaced, 0, kPid, {}, {.component = 5}), "ab. .");
  EXPECT_EQ(candidate_name(spaced, 0, kPid, {}, {.component = 5, .rules = NameRules::windows}),
            "ab");
  EXPECT_EQ(candidate_name(spaced, 2, kPid, {}, {.component = 8, .rules = NameRules::windows}),
            "ab.  (2)");
}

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

// U+1F600 is four bytes in UTF-8 and a surrogate pair in UTF-16: a cut at any limit keeps
// whole code points. (From 20 units on, even "-4242.dup (999).pdf" fits.)
TEST(CandidateName, ShortensByWholeCodePoints) {
  std::u8string stem;
  for (int i = 0; i < 20; ++i) stem += u8"\U0001F600";
  const DownloadName name = {.stem = fs::path(stem), .extension = ".pdf"};
  for (std::size_t limit = 20; limit <= 60; ++limit) {
    for (int index : {0, 7, 1000, 1999}) {
      const fs::path cut = candidate_name(name, index, kPid, {}, {.component = limit});
      EXPECT_LE(cut.native().size(), limit) << limit;
      EXPECT_TRUE(usable_file_name(cut).has_value()) << "not whole code points at " << limit;
      EXPECT_EQ(cut.extension(), ".pdf") << limit;
    }
  }
}

TEST(CandidateName, KeepsTheWholePathWithinItsLimit) {
  const fs::path folder = fs::path("downloads") / "of" / "someone";
  const NameLimits limits = {.component = 255, .path = folder.native().size() + 1 + 12};
  const DownloadName name = {.stem = "quarterly statement", .extension = ".pdf"};
  EXPECT_EQ(candidate_name(name, 0, kPid, folder, limits), "quarterl.pdf");
  EXPECT_EQ(candidate_name(name, 3, kPid, folder, limits), "quar (3).pdf");
  EXPECT_EQ(candidate_name(name, 1000, kPid, folder, limits).native().size(), 12u);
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

// The system's move, reduced to what the logic above it relies on: an existing entry is
// never replaced. (The real one, atomic, is tested on real folders in download_files_test.)
Result<MoveOutcome> move_unless_taken(const fs::path& from, const fs::path& to) {
  if (is_taken(to)) return MoveOutcome::name_taken;
  std::error_code error;
  fs::rename(from, to, error);
  if (error) return fail(error.message(), error.value());
  return MoveOutcome::moved;
}

std::string content_of(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class LandDownload : public ::testing::Test {
 protected:
  Landing landing(std::string chosen) {
    std::ofstream(staging.path() / "report.pdf") << "new";
    return {.staged = staging.path() / "report.pdf",
            .folder = folder.path(),
            .name = {.stem = "report", .extension = ".pdf"},
            .chosen = chosen.empty() ? fs::path() : folder.path() / chosen};
  }

  TempFolder staging;
  TempFolder folder;
};

TEST_F(LandDownload, TakesTheChosenNameWhileItIsFree) {
  folder.add_file("report.pdf");
  const auto landed = land_download(landing("report (4).pdf"), kPid, {}, {}, move_unless_taken);
  ASSERT_TRUE(landed.has_value()) << landed.error().message;
  EXPECT_EQ(*landed, folder.path() / "report (4).pdf");
  EXPECT_EQ(content_of(*landed), "new");
  EXPECT_FALSE(fs::exists(staging.path() / "report.pdf"));
}

TEST_F(LandDownload, ANameTakenMeanwhileGivesTheFirstFreeOneNotReservedByOthers) {
  folder.add_file("report.pdf");
  const std::set<fs::path> reserved = {folder.path() / "report (1).pdf"};
  const auto landed = land_download(landing("report.pdf"), kPid, {}, reserved, move_unless_taken);
  ASSERT_TRUE(landed.has_value()) << landed.error().message;
  EXPECT_EQ(*landed, folder.path() / "report (2).pdf");
  EXPECT_EQ(content_of(folder.path() / "report.pdf"), "taken");
}

TEST_F(LandDownload, AnErrorOtherThanATakenNameEndsTheSearch) {
  int moves = 0;
  const auto landed = land_download(landing("report.pdf"), kPid, {}, {},
                                    [&](const fs::path&, const fs::path&) -> Result<MoveOutcome> {
                                      ++moves;
                                      return fail("read-only file system", 30);
                                    });
  ASSERT_FALSE(landed.has_value());
  EXPECT_EQ(landed.error().message, "read-only file system");
  EXPECT_EQ(moves, 1);
}

TEST_F(LandDownload, FailsWhenEveryNameIsTaken) {
  const auto landed = land_download(landing(""), kPid, {}, {},
                                    [](const fs::path&, const fs::path&) -> Result<MoveOutcome> {
                                      return MoveOutcome::name_taken;
                                    });
  ASSERT_FALSE(landed.has_value());
  EXPECT_TRUE(fs::exists(staging.path() / "report.pdf")) << "the file stays where it was";
}

class DownloadPolicyTest : public ::testing::Test {
 protected:
  RevealInFolder reveal() {
    return [this](const fs::path& path) { return opener.reveal_in_folder(path); };
  }

  DownloadPlaces places_in(const fs::path& downloads) {
    return DownloadPlaces{
        .downloads_folder = [downloads] { return downloads; },
        .temporary_folder = [this] { return temporary.path(); },
        .process_id = kPid,
        .staging_folder = staging.path(),
        .name_limits = {},
        .move_without_replacing = move_unless_taken,
    };
  }
  DownloadPolicy policy_in(const fs::path& downloads) {
    return DownloadPolicy(places_in(downloads), reveal());
  }

  // What the web view does with an allowed download: writes the file where it was told.
  static void write(const fs::path& destination, std::string_view content) {
    std::ofstream(destination, std::ios::binary) << content;
  }
  static toolkit::DownloadEnd completed(const fs::path& destination) {
    return {.path = destination, .completed = true, .failure = {}};
  }

  std::vector<fs::path> staging_entries() const {
    std::vector<fs::path> entries;
    for (const auto& entry : fs::directory_iterator(staging.path())) entries.push_back(entry);
    return entries;
  }

  testing::RecordingOpener opener;
  TempFolder folder;
  TempFolder staging;
  TempFolder temporary;
};

TEST_F(DownloadPolicyTest, TheWebViewWritesIntoTheStagingFolderAndTheRevealNamesTheFinalFile) {
  auto policy = policy_in(folder.path());
  fs::path destination = "/engine/report.pdf";
  ASSERT_TRUE(policy.requested("http://h/report", destination));
  EXPECT_EQ(destination.parent_path().parent_path(), staging.path());
  EXPECT_EQ(destination.filename(), "report.pdf") << "the web view shows the chosen name";
  write(destination, "pdf");
  EXPECT_TRUE(fs::is_empty(folder.path())) << "nothing in Downloads while it runs";

  policy.finished("http://h/report", completed(destination));
  EXPECT_EQ(content_of(folder.path() / "report.pdf"), "pdf");
  EXPECT_EQ(opener.revealed, std::vector<fs::path>{folder.path() / "report.pdf"});
  EXPECT_TRUE(staging_entries().empty()) << "the download's staging place is gone";
}

TEST_F(DownloadPolicyTest, ANameTakenWhileTheDownloadRunsIsPassedOver) {
  auto policy = policy_in(folder.path());
  fs::path destination = "/engine/report.pdf";
  ASSERT_TRUE(policy.requested("http://h/report", destination));
  write(destination, "pdf");
  folder.add_file("report.pdf");

  policy.finished("http://h/report", completed(destination));
  EXPECT_EQ(content_of(folder.path() / "report.pdf"), "taken");
  EXPECT_EQ(content_of(folder.path() / "report (1).pdf"), "pdf");
  EXPECT_EQ(opener.revealed, std::vector<fs::path>{folder.path() / "report (1).pdf"});
}

TEST_F(DownloadPolicyTest, TwoRunningDownloadsNeverShareANameAndAFailedOneFreesIt) {
  auto policy = policy_in(folder.path());
  fs::path first = "/engine/report.pdf";
  fs::path second = "/engine/report.pdf";
  ASSERT_TRUE(policy.requested("http://h/report", first));
  ASSERT_TRUE(policy.requested("http://h/report", second));
  EXPECT_NE(first.parent_path(), second.parent_path()) << "each has its own staging place";
  write(first, "first");
  write(second, "second");

  // The second finishes first and still gets its own name: the first one's stays reserved.
  policy.finished("http://h/report", completed(second));
  EXPECT_EQ(content_of(folder.path() / "report (1).pdf"), "second");
  EXPECT_FALSE(fs::exists(folder.path() / "report.pdf"));

  policy.finished("http://h/report", {.path = first, .completed = false, .failure = "cancelled"});
  fs::path third = "/engine/report.pdf";
  ASSERT_TRUE(policy.requested("http://h/report", third));
  write(third, "third");
  policy.finished("http://h/report", completed(third));
  EXPECT_EQ(content_of(folder.path() / "report.pdf"), "third");
}

TEST_F(DownloadPolicyTest, AnInterruptedDownloadLeavesNothingAndSaysWhy) {
  auto policy = policy_in(folder.path());
  fs::path destination = "/engine/broken.bin";
  ASSERT_TRUE(policy.requested("http://h/broken", destination));
  write(destination, "half");
  write(destination.parent_path() / "broken.bin.download", "engine's own");

  ::testing::internal::CaptureStderr();
  policy.finished("http://h/broken",
                  {.path = destination, .completed = false, .failure = "network failed"});
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(said, "download failed: broken.bin from http://h/broken: network failed\n");
  EXPECT_TRUE(fs::is_empty(folder.path()));
  EXPECT_TRUE(staging_entries().empty());
  EXPECT_TRUE(opener.revealed.empty());
}

TEST_F(DownloadPolicyTest, WithoutAStagingFolderTheDownloadIsRefusedAndSaysWhy) {
  auto places = places_in(folder.path());
  places.staging_folder = fail("cannot create /profile/download-staging: Permission denied");
  DownloadPolicy policy(std::move(places), reveal());
  fs::path destination = "/engine/report.pdf";
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(policy.requested("http://h/report", destination));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "download refused: report.pdf from http://h/report: cannot create "
            "/profile/download-staging: Permission denied\n");
}

TEST_F(DownloadPolicyTest, AnAddressThatDoesNotParseIsRefusedUntouched) {
  auto policy = policy_in(folder.path());
  fs::path destination = "/engine/report.pdf";
  EXPECT_FALSE(policy.requested("http://exa mple.com/report.pdf", destination));
  EXPECT_EQ(destination, fs::path("/engine/report.pdf"));
  EXPECT_TRUE(staging_entries().empty());
  fs::path next = "/engine/report.pdf";
  ASSERT_TRUE(policy.requested("blob:http://localhost:3000/5f0c", next));
  write(next, "x");
  policy.finished("blob:http://localhost:3000/5f0c", completed(next));
  EXPECT_TRUE(fs::exists(folder.path() / "report.pdf")) << "the refused one reserved nothing";
}

TEST_F(DownloadPolicyTest, FallsBackToTheTemporaryFolder) {
  auto places = places_in(folder.path());
  places.downloads_folder = [] { return std::nullopt; };
  DownloadPolicy policy(std::move(places), reveal());
  temporary.add_file("report.pdf");
  fs::path destination = "/engine/report.pdf";
  ASSERT_TRUE(policy.requested("http://h/report", destination));
  write(destination, "pdf");
  policy.finished("http://h/report", completed(destination));
  EXPECT_EQ(content_of(temporary.path() / "report (1).pdf"), "pdf");
}

TEST_F(DownloadPolicyTest, ADownloadsFolderGoneWhileItRanSendsTheFileToTheTemporaryFolder) {
  const fs::path downloads = folder.path() / "Downloads";
  fs::create_directory(downloads);
  auto policy = policy_in(downloads);
  fs::path destination = "/engine/report.pdf";
  ASSERT_TRUE(policy.requested("http://h/report", destination));
  write(destination, "pdf");
  fs::remove(downloads);
  policy.finished("http://h/report", completed(destination));
  EXPECT_EQ(content_of(temporary.path() / "report.pdf"), "pdf");
  EXPECT_EQ(opener.revealed, std::vector<fs::path>{temporary.path() / "report.pdf"});
}

TEST_F(DownloadPolicyTest, LooksTheFolderUpForEveryDownload) {
  TempFolder other;
  std::vector<fs::path> folders = {folder.path(), other.path()};
  std::size_t next = 0;
  auto places = places_in(folder.path());
  places.downloads_folder = [&] { return folders[next++]; };
  DownloadPolicy policy(std::move(places), reveal());
  fs::path first = "/engine/a.txt";
  fs::path second = "/engine/a.txt";
  ASSERT_TRUE(policy.requested("http://h/a", first));
  ASSERT_TRUE(policy.requested("http://h/a", second));
  write(first, "1");
  write(second, "2");
  policy.finished("http://h/a", completed(first));
  policy.finished("http://h/a", completed(second));
  EXPECT_EQ(content_of(folder.path() / "a.txt"), "1");
  EXPECT_EQ(content_of(other.path() / "a.txt"), "2");
}

TEST_F(DownloadPolicyTest, AnEndOfADownloadItDidNotStartIsIgnored) {
  auto policy = policy_in(folder.path());
  folder.add_file("a.txt");
  policy.finished("http://h/a", completed(folder.path() / "a.txt"));
  policy.finished("http://h/a", completed(fs::path()));
  EXPECT_TRUE(opener.revealed.empty());
}

TEST_F(DownloadPolicyTest, ARevealFailureIsDropped) {
  auto policy = policy_in(folder.path());
  opener.fail_calls = true;
  fs::path destination = "/engine/a.txt";
  ASSERT_TRUE(policy.requested("http://h/a", destination));
  write(destination, "a");
  policy.finished("http://h/a", completed(destination));
  EXPECT_EQ(opener.revealed.size(), 1u);
}

}  // namespace
}  // namespace velmaris::window
