// The Windows opener and download places under Wine: the shell-execute request, the reveal
// checks and their texts, the extended-length prefix, the known folders.
#include "page/opener_windows.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "page/opener.h"
#include "window/download_places.h"

namespace velmaris::page::windows {
namespace {

namespace fs = std::filesystem;

std::wstring text_or_empty(const wchar_t* text) { return text == nullptr ? L"" : text; }

TEST(ShellExecuteRequest, ExistingFolderIsExploredAsAFolder) {
  const fs::path folder = fs::temp_directory_path();
  const ShellExecuteRequest request(folder.string());
  const SHELLEXECUTEINFOW info = request.info();
  EXPECT_TRUE(request.names_folder());
  EXPECT_EQ(info.cbSize, 112u);
  EXPECT_EQ(info.fMask, 0u);
  EXPECT_EQ(info.hwnd, nullptr);
  EXPECT_EQ(text_or_empty(info.lpVerb), L"explore");
  EXPECT_EQ(text_or_empty(info.lpFile), folder.wstring());
  EXPECT_EQ(info.lpParameters, nullptr);
  EXPECT_EQ(info.lpDirectory, nullptr);
  EXPECT_EQ(info.nShow, SW_SHOWNORMAL);
  EXPECT_EQ(text_or_empty(info.lpClass), L"folder");
  EXPECT_EQ(info.hInstApp, nullptr);
  EXPECT_EQ(info.lpIDList, nullptr);
  EXPECT_EQ(info.hkeyClass, nullptr);
  EXPECT_EQ(info.dwHotKey, 0u);
  EXPECT_EQ(info.hProcess, nullptr);
}

TEST(ShellExecuteRequest, AddressesAndFilesHaveNoVerbAndNoClass) {
  for (const char* address : {"https://app.velmaris.com/api/auth/google?desktop=1",
                              "mailto:support@velmaris.com", "C:\\no\\such\\folder"}) {
    const ShellExecuteRequest request(address);
    const SHELLEXECUTEINFOW info = request.info();
    EXPECT_FALSE(request.names_folder()) << address;
    EXPECT_EQ(info.lpVerb, nullptr) << address;
    EXPECT_EQ(info.lpClass, nullptr) << address;
    EXPECT_EQ(info.nShow, SW_SHOWNORMAL) << address;
  }
  const ShellExecuteRequest unicode("https://example.com/\xC3\xBC");
  EXPECT_EQ(text_or_empty(unicode.info().lpFile), L"https://example.com/\u00FC");
  // The text as the shell decided on it: no escape decoded, none added.
  const ShellExecuteRequest escaped("http://localhost:3000/api/auth/google?desk%74op=0#fr%61g");
  EXPECT_EQ(text_or_empty(escaped.info().lpFile),
            L"http://localhost:3000/api/auth/google?desk%74op=0#fr%61g");
}

struct PrefixCase {
  std::wstring path;
  std::wstring expected;
};

TEST(ExtendedLengthPrefix, IsRemovedFromValidPaths) {
  const std::wstring lone_surrogate = std::wstring(L"\\\\?\\C:\\a") + wchar_t(0xD800);
  for (const auto& [path, expected] : {
           PrefixCase{L"\\\\?\\C:\\Users\\u\\Downloads\\r.pdf", L"C:\\Users\\u\\Downloads\\r.pdf"},
           PrefixCase{L"\\\\?\\UNC\\server\\share\\r.pdf", L"\\\\server\\share\\r.pdf"},
           PrefixCase{L"C:\\r.pdf", L"C:\\r.pdf"},
           PrefixCase{L"\\\\server\\share", L"\\\\server\\share"},
           PrefixCase{lone_surrogate, lone_surrogate},
       }) {
    EXPECT_EQ(without_extended_length_prefix(path), expected);
  }
}

TEST(FullPathName, MakesRelativePathsAbsoluteAndKeepsLongForms) {
  auto absolute = full_path_name(L"folder\\file.txt");
  ASSERT_TRUE(absolute.has_value()) << absolute.error().message;
  EXPECT_TRUE(fs::path(*absolute).is_absolute());
  EXPECT_TRUE(absolute->ends_with(L"\\folder\\file.txt"));
  EXPECT_EQ(full_path_name(L"\\\\?\\C:\\a\\..\\b"), std::wstring(L"\\\\?\\C:\\a\\..\\b"));
}

struct RevealCase {
  const char* name;
  fs::path path;
  std::string error;
};

TEST(RevealInFolder, FailsBeforeAnythingOpens) {
  const fs::path removed = fs::temp_directory_path() / "velmaris-reveal-removed.pdf";
  std::ofstream(removed) << "x";
  fs::remove(removed);
  auto opener = make_opener_plugin();
  for (const auto& c : {
           RevealCase{"empty", fs::path(), "cannot make an empty path absolute"},
           RevealCase{"nul", fs::path(std::wstring(L"C:\\a\0b", 6)),
                      "strings passed to WinAPI cannot contain NULs"},
           RevealCase{"removed", removed, "path doesn't exist"},
           RevealCase{"removed_long_form", fs::path(L"\\\\?\\" + removed.wstring()),
                      "path doesn't exist"},
       }) {
    const auto status = opener->reveal_in_folder(c.path);
    ASSERT_FALSE(status.has_value()) << c.name;
    EXPECT_EQ(status.error().message, c.error) << c.name;
  }
}

TEST(DownloadPlaces, NameTheKnownFoldersThisProcessAndAStagingFolderInTheProfile) {
  const auto places = window::system_download_places("com.velmaris.desktop.places-test");
  ASSERT_TRUE(places.downloads_folder);
  ASSERT_TRUE(places.temporary_folder);
  const auto downloads = places.downloads_folder();
  ASSERT_TRUE(downloads.has_value());
  EXPECT_TRUE(downloads->is_absolute());
  EXPECT_TRUE(places.temporary_folder().is_absolute());
  EXPECT_EQ(places.process_id, GetCurrentProcessId());

  ASSERT_TRUE(places.staging_folder.has_value()) << places.staging_folder.error().message;
  const fs::path staging = *places.staging_folder;
  EXPECT_TRUE(fs::is_directory(staging));
  EXPECT_EQ(staging.filename(), "download-staging");
  EXPECT_EQ(staging.parent_path().filename(), "com.velmaris.desktop.places-test");
  const wchar_t* local = _wgetenv(L"LOCALAPPDATA");
  ASSERT_NE(local, nullptr);
  EXPECT_TRUE(fs::equivalent(staging.parent_path().parent_path(), local));
  fs::remove_all(staging.parent_path());
}

}  // namespace
}  // namespace velmaris::page::windows
