// The Win32 backend's windows, folders and dialog, run under Wine at 150 % display scale
// (see wine-at-dpi). The web view itself cannot run here: there is no WebView2 runtime.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app/app_icon.h"
#include "app/built_in_config.h"
#include "base/win32/wide_text.h"
#include "toolkit/backend.h"
#include "toolkit/win32/dpi.h"
#include "toolkit/win32/missing_runtime_dialog.h"
#include "toolkit/win32/native_window.h"
#include "toolkit/win32/user_data_folder.h"

namespace velmaris::toolkit::win32 {
namespace {

using namespace std::chrono_literals;
using base::win32::to_utf8;
using base::win32::UniqueBitmap;

WindowOptions main_window_options() {
  WindowOptions options;
  options.label = "main";
  options.title = "Velmaris";
  options.inner_size = {1440, 900};
  options.min_inner_size = LogicalSize{1100, 700};
  const auto pixels = app::app_icon_32_rgba();
  options.icon = IconImage{32, 32, std::vector<std::uint8_t>(pixels.begin(), pixels.end())};
  return options;
}

class NativeWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    use_per_monitor_dpi_awareness();
    auto window_class = WindowClass::register_class();
    ASSERT_TRUE(window_class) << window_class.error().message;
    window_class_ = std::move(*window_class);
    auto window = NativeWindow::create(main_window_options(), [this] { ++destroyed_; });
    ASSERT_TRUE(window) << window.error().message;
    window_ = std::move(*window);
    window_->show_first_time();
  }
  void TearDown() override {
    window_.reset();
    window_class_.reset();
  }

  [[nodiscard]] UINT dpi() const { return window_dpi(window_->handle()); }

  std::unique_ptr<WindowClass> window_class_;
  std::shared_ptr<NativeWindow> window_;
  int destroyed_ = 0;
};

TEST_F(NativeWindowTest, RunsAtTheScaleTheTestAskedFor) {
  // wine-at-dpi starts this program at 144 DPI; everything below assumes a scale other than 1.
  EXPECT_EQ(dpi(), 144u);
}

TEST_F(NativeWindowTest, InnerSizeIsTheLogicalSizeInPhysicalPixels) {
  auto size = window_->inner_size();
  ASSERT_TRUE(size) << size.error().message;
  EXPECT_EQ(size->width, 1440u * dpi() / 96);
  EXPECT_EQ(size->height, 900u * dpi() / 96);
}

TEST_F(NativeWindowTest, ClientAreaCannotShrinkBelowTheMinimumButCanGrow) {
  struct Case {
    int width;
    int height;
    std::uint32_t want_width;
    std::uint32_t want_height;
  };
  const std::uint32_t min_width = 1100u * dpi() / 96;
  const std::uint32_t min_height = 700u * dpi() / 96;
  const Case cases[] = {
      {200, 150, min_width, min_height},  // both bounded
      {3000, 150, 0, min_height},         // only the height is bounded
      {200, 1500, min_width, 0},          // only the width is bounded
  };
  for (const auto& c : cases) {
    SetWindowPos(window_->handle(), nullptr, 0, 0, c.width, c.height,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    auto size = window_->inner_size();
    ASSERT_TRUE(size) << size.error().message;
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    if (c.want_width != 0) {
      EXPECT_EQ(size->width, c.want_width);
    } else {
      EXPECT_GT(size->width, min_width);
    }
    if (c.want_height != 0) {
      EXPECT_EQ(size->height, c.want_height);
    } else {
      EXPECT_GT(size->height, min_height);
    }
  }
}

TEST_F(NativeWindowTest, WindowIconShowsTheFallbackIconPixels) {
  auto icon = reinterpret_cast<HICON>(SendMessageW(window_->handle(), WM_GETICON, ICON_BIG, 0));
  ASSERT_NE(icon, nullptr);
  ICONINFO info{};
  ASSERT_TRUE(GetIconInfo(icon, &info));
  UniqueBitmap color(info.hbmColor);
  UniqueBitmap mask(info.hbmMask);
  BITMAPINFO format{};
  format.bmiHeader.biSize = sizeof format.bmiHeader;
  format.bmiHeader.biWidth = 32;
  format.bmiHeader.biHeight = -32;
  format.bmiHeader.biPlanes = 1;
  format.bmiHeader.biBitCount = 32;
  format.bmiHeader.biCompression = BI_RGB;
  std::vector<std::uint8_t> bgra(32 * 32 * 4);
  HDC screen = GetDC(nullptr);
  const int rows = GetDIBits(screen, color.get(), 0, 32, bgra.data(), &format, DIB_RGB_COLORS);
  ReleaseDC(nullptr, screen);
  ASSERT_EQ(rows, 32);
  const auto rgba = app::app_icon_32_rgba();
  int differing = 0;
  for (std::size_t i = 0; i < 32 * 32; ++i) {
    const bool same = bgra[i * 4] == rgba[i * 4 + 2] && bgra[i * 4 + 1] == rgba[i * 4 + 1] &&
                      bgra[i * 4 + 2] == rgba[i * 4] && bgra[i * 4 + 3] == rgba[i * 4 + 3];
    differing += same ? 0 : 1;
  }
  EXPECT_EQ(differing, 0);
}

TEST_F(NativeWindowTest, UnminimizeRestoresOnlyAMinimisedWindow) {
  ShowWindow(window_->handle(), SW_MINIMIZE);
  ASSERT_TRUE(IsIconic(window_->handle()));
  ASSERT_TRUE(window_->unminimize());
  EXPECT_FALSE(IsIconic(window_->handle()));

  ShowWindow(window_->handle(), SW_MAXIMIZE);
  ASSERT_TRUE(IsZoomed(window_->handle()));
  ASSERT_TRUE(window_->unminimize());
  EXPECT_TRUE(IsZoomed(window_->handle())) << "a maximised window stays maximised";
}

TEST_F(NativeWindowTest, ShowMakesAHiddenWindowVisible) {
  ShowWindow(window_->handle(), SW_HIDE);
  ASSERT_TRUE(window_->show());
  EXPECT_TRUE(IsWindowVisible(window_->handle()));
}

TEST_F(NativeWindowTest, ClosedWindowReportsOnceAndRefusesRequests) {
  SendMessageW(window_->handle(), WM_CLOSE, 0, 0);
  EXPECT_EQ(destroyed_, 1);
  EXPECT_EQ(window_->handle(), nullptr);
  EXPECT_FALSE(window_->has_webview());
  EXPECT_FALSE(window_->inner_size());
  EXPECT_FALSE(window_->navigate("https://app.velmaris.com/dashboard"));
  EXPECT_FALSE(window_->show());
  window_.reset();
  EXPECT_EQ(destroyed_, 1) << "dropping a closed window reports nothing more";
}

// Where the web view keeps its profile.
class UserDataFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    identifier_ = "com.velmaris.desktop.test-" + std::to_string(GetCurrentProcessId());
  }
  void TearDown() override {
    if (!created_.empty()) std::filesystem::remove_all(created_);
  }
  std::string identifier_;
  std::filesystem::path created_;
};

TEST_F(UserDataFolderTest, IsCreatedInsideLocalAppData) {
  auto folder = prepare_user_data_folder(identifier_);
  ASSERT_TRUE(folder) << folder.error().message;
  created_ = *folder;
  EXPECT_TRUE(std::filesystem::is_directory(*folder));
  EXPECT_EQ(to_utf8(folder->filename().native()), identifier_);
  EXPECT_EQ(to_utf8(folder->parent_path().filename().native()), "Local");
  // Existing already is fine.
  EXPECT_TRUE(prepare_user_data_folder(identifier_));
}

TEST_F(UserDataFolderTest, AFileInItsPlaceIsAnError) {
  auto folder = prepare_user_data_folder(identifier_);
  ASSERT_TRUE(folder) << folder.error().message;
  std::filesystem::remove(*folder);
  created_ = *folder;
  std::ofstream(*folder) << "not a folder";
  auto again = prepare_user_data_folder(identifier_);
  ASSERT_FALSE(again);
  EXPECT_NE(again.error().message.find("web view data folder"), std::string::npos);
}

TEST(Win32BackendTest, WithoutItsLoaderDllTheWindowBuildFailsWithoutADialog) {
  // This test program has no WebView2Loader.dll beside it. A dialog would block the test
  // until ctest's timeout.
  auto config = app::build_built_in_config();
  ASSERT_TRUE(config) << config.error().message;
  auto backend = create_backend(app::app_identity(*config));
  ASSERT_TRUE(backend) << backend.error().message;
  auto window = (*backend)->create_window(main_window_options(), nullptr);
  ASSERT_FALSE(window);
  EXPECT_NE(window.error().message.find("WebView2Loader.dll"), std::string::npos)
      << window.error().message;
  EXPECT_EQ(FindWindowW(kWindowClassName, nullptr), nullptr);
  (*backend)->shut_down();
}

// The dialog runs its own modal loop on this thread; a second thread reads it like a user
// would and closes it with Escape's command. It gives up after a hard timeout.
struct DialogControl {
  std::wstring class_name;
  std::wstring text;
};

HWND find_own_dialog() {
  HWND found = nullptr;
  EnumWindows(
      [](HWND window, LPARAM out) -> BOOL {
        DWORD process = 0;
        GetWindowThreadProcessId(window, &process);
        wchar_t title[32] = {};
        GetWindowTextW(window, title, 32);
        if (process == GetCurrentProcessId() && std::wstring_view(title) == L"Error") {
          *reinterpret_cast<HWND*>(out) = window;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found;
}

std::vector<DialogControl> controls_of(HWND dialog) {
  std::vector<DialogControl> controls;
  EnumChildWindows(
      dialog,
      [](HWND child, LPARAM out) -> BOOL {
        wchar_t class_name[64] = {};
        GetClassNameW(child, class_name, 64);
        std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(child)) + 1, L'\0');
        text.resize(static_cast<std::size_t>(
            GetWindowTextW(child, text.data(), static_cast<int>(text.size()))));
        reinterpret_cast<std::vector<DialogControl>*>(out)->push_back({class_name, text});
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&controls));
  return controls;
}

TEST(MissingRuntimeDialogTest, ShowsTheTextTheLinkAndOneButtonAndEscapeClosesIt) {
  std::atomic<bool> closed{false};
  std::vector<DialogControl> controls;
  std::thread watcher([&] {
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    HWND dialog = nullptr;
    while (dialog == nullptr && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(50ms);
      dialog = find_own_dialog();
    }
    if (dialog == nullptr) {
      ADD_FAILURE() << "the dialog did not appear within 30 s";
      std::_Exit(1);  // the main thread is stuck in the dialog's loop
    }
    controls = controls_of(dialog);
    // What the dialog manager makes of Escape.
    PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
    for (auto until = std::chrono::steady_clock::now() + 10s;
         !closed && std::chrono::steady_clock::now() < until;) {
      std::this_thread::sleep_for(50ms);
    }
    if (!closed) {
      ADD_FAILURE() << "Escape did not close the dialog within 10 s";
      std::_Exit(1);
    }
  });
  show_missing_runtime_dialog();
  closed = true;
  watcher.join();

  std::wstring all_text;
  int ok_buttons = 0;
  int buttons = 0;
  for (const auto& control : controls) {
    all_text += control.text + L"\n";
    if (control.class_name == L"Button") {
      ++buttons;
      if (control.text == L"OK") ++ok_buttons;
    }
  }
  const std::wstring link =
      L"<A HREF=\"https://developer.microsoft.com/microsoft-edge/webview2/\">";
  for (std::wstring_view expected :
       {std::wstring_view(L"Could not find the WebView2 Runtime.\n\nMake sure it is installed or "
                          L"download it from "),
        std::wstring_view(link),
        std::wstring_view(L"\n\nYou may have it installed on another user account, but it is not "
                          L"available for this one.")}) {
    EXPECT_NE(all_text.find(expected), std::wstring::npos) << to_utf8(expected);
  }
  EXPECT_EQ(buttons, 1);
  EXPECT_EQ(ok_buttons, 1);
}

}  // namespace
}  // namespace velmaris::toolkit::win32
