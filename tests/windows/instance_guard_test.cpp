// The real single-instance guard under Wine: names, the hidden window, the WM_COPYDATA hand-off
// as a later copy sends it (instance_guard_probe.exe) and as the first copy reads it, and
// WM_CLOSE to the hidden window as the setup sends it.
#include <gtest/gtest.h>
#include <windows.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/win32/wide_text.h"
#include "deeplink/command_line.h"
#include "guard_test_app.h"
#include "instance/guard.h"
#include "instance/handoff.h"
#include "window/main_window_lookup.h"

namespace velmaris::instance {
namespace {

using Arguments = std::vector<std::string>;
constexpr DWORD probe_timeout_ms = 60'000;

std::wstring probe_path() {
  wchar_t module[MAX_PATH];
  std::wstring path(module, GetModuleFileNameW(nullptr, module, MAX_PATH));
  return path.substr(0, path.rfind(L'\\') + 1) + L"instance_guard_probe.exe";
}

// Runs the probe from `folder` and keeps this thread's messages flowing meanwhile, as a first
// copy's run loop would; returns its exit code, or nothing when it does not end in time.
std::optional<DWORD> run_probe(const std::wstring& arguments, const std::wstring& folder = {}) {
  std::wstring command = L"\"" + probe_path() + L"\"" + arguments;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      folder.empty() ? nullptr : folder.c_str(), &startup, &process)) {
    ADD_FAILURE() << "CreateProcessW failed: " << GetLastError();
    return std::nullopt;
  }
  CloseHandle(process.hThread);
  const ULONGLONG deadline = GetTickCount64() + probe_timeout_ms;
  std::optional<DWORD> exit_code;
  for (;;) {
    const ULONGLONG now = GetTickCount64();
    if (now >= deadline) break;
    const DWORD wait = MsgWaitForMultipleObjects(1, &process.hProcess, FALSE,
                                                 static_cast<DWORD>(deadline - now), QS_ALLINPUT);
    if (wait == WAIT_OBJECT_0) {
      DWORD code = 0;
      GetExitCodeProcess(process.hProcess, &code);
      exit_code = code;
      break;
    }
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
  }
  if (!exit_code) TerminateProcess(process.hProcess, 99);
  CloseHandle(process.hProcess);
  return exit_code;
}

struct Received {
  std::vector<Arguments> arguments;
  std::vector<std::string> folders;
};

// A first copy of `identifier` running the real guard in this process.
struct FirstCopy {
  explicit FirstCopy(std::string identifier)
      : guard(make_single_instance_guard(
            identifier, deeplink::process_arguments,
            [this](toolkit::AppHandle, const Arguments& args, const std::string& folder) {
              received.arguments.push_back(args);
              received.folders.push_back(folder);
            },
            // As the program wires it: the main window, where there is one, is closed.
            [](toolkit::AppHandle app) {
              if (auto main = window::find_main_window(app)) (void)main->close();
            })) {
    EXPECT_TRUE(guard->initialize(app.handle()));
    window = FindWindowW(base::win32::to_wide(identifier + "-sic").c_str(),
                         base::win32::to_wide(identifier + "-siw").c_str());
  }
  ~FirstCopy() { guard->on_exit(); }

  LRESULT send(ULONG_PTR tag, const void* data, DWORD size) const {
    COPYDATASTRUCT message{tag, size, const_cast<void*>(data)};
    return SendMessageW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&message));
  }

  Received received;
  testing::GuardTestApp app;
  std::unique_ptr<toolkit::Plugin> guard;
  HWND window = nullptr;
};

TEST(FirstCopy, HoldsTheMutexAndAHiddenHandoffWindowUntilExit) {
  std::optional<FirstCopy> first;
  first.emplace("com.velmaris.guardfirst");
  HANDLE mutex = OpenMutexW(SYNCHRONIZE, FALSE, L"com.velmaris.guardfirst-sim");
  EXPECT_NE(mutex, nullptr);
  if (mutex != nullptr) CloseHandle(mutex);
  ASSERT_NE(first->window, nullptr);
  DWORD owner = 0;
  GetWindowThreadProcessId(first->window, &owner);
  EXPECT_EQ(owner, GetCurrentProcessId());
  wchar_t class_name[64];
  GetClassNameW(first->window, class_name, 64);
  EXPECT_STREQ(class_name, L"com.velmaris.guardfirst-sic");
  // The system adds WS_CLIPSIBLINGS to every top-level window.
  EXPECT_EQ(GetWindowLongPtrW(first->window, GWL_STYLE) & ~LONG_PTR{WS_CLIPSIBLINGS},
            WS_POPUP | WS_VISIBLE);
  const LONG_PTR extended = WS_EX_NOACTIVATE | WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TRANSPARENT;
  EXPECT_EQ(GetWindowLongPtrW(first->window, GWL_EXSTYLE) & extended, extended);

  first.reset();  // the exit notification: mutex released and closed, window destroyed
  EXPECT_EQ(FindWindowW(L"com.velmaris.guardfirst-sic", L"com.velmaris.guardfirst-siw"), nullptr);
  EXPECT_EQ(OpenMutexW(SYNCHRONIZE, FALSE, L"com.velmaris.guardfirst-sim"), nullptr);
}

TEST(FirstCopy, ReadsHandoffMessagesWithinCbDataOnly) {
  FirstCopy first("com.velmaris.guardread");
  ASSERT_NE(first.window, nullptr);
  using namespace std::string_literals;

  const std::string good = "C:\\Work|C:\\Apps\\shell.exe|velmaris://auth?code=ab\0"s;
  EXPECT_EQ(first.send(handoff_tag, good.data(), static_cast<DWORD>(good.size())), 1);
  // Another tag: answered, not read.
  EXPECT_EQ(first.send(1543, good.data(), static_cast<DWORD>(good.size())), 1);
  // Bytes after a NUL inside cbData do not count.
  const std::string after_nul = "C:\\Work|C:\\Apps\\shell.exe\0|velmaris://auth?code=ab"s;
  first.send(handoff_tag, after_nul.data(), static_cast<DWORD>(after_nul.size()));
  // No NUL at all: cbData ends the text, whatever follows it in memory. The buffer is exactly
  // the text plus bytes the receiver must not read.
  const std::string text = "C:\\Work|C:\\Apps\\shell.exe|velmaris://auth?code=ab";
  const std::string beyond = "cd|extra";
  auto buffer = std::make_unique<char[]>(text.size() + beyond.size());
  std::copy(text.begin(), text.end(), buffer.get());
  std::copy(beyond.begin(), beyond.end(), buffer.get() + text.size());
  first.send(handoff_tag, buffer.get(), static_cast<DWORD>(text.size()));

  const std::vector<Arguments> expected = {{"C:\\Apps\\shell.exe", "velmaris://auth?code=ab"},
                                           {"C:\\Apps\\shell.exe"},
                                           {"C:\\Apps\\shell.exe", "velmaris://auth?code=ab"}};
  EXPECT_EQ(first.received.arguments, expected);
  EXPECT_EQ(first.received.folders, (std::vector<std::string>(3, "C:\\Work")));
}

TEST(FirstCopy, WmCloseClosesTheMainWindowAndKeepsTheHandoffWindow) {
  FirstCopy first("com.velmaris.guardclose");
  ASSERT_NE(first.window, nullptr);
  auto main = std::make_shared<testing::CloseCountingWindow>();
  first.app.main_window = main;
  EXPECT_EQ(SendMessageW(first.window, WM_CLOSE, 0, 0), 0);
  EXPECT_EQ(main->close_requests, 1);
  EXPECT_TRUE(IsWindow(first.window)) << "hand-offs still reach the copy until it exits";

  // No main window (not created yet, or closed already): nothing to close, nothing destroyed.
  first.app.main_window.reset();
  SendMessageW(first.window, WM_CLOSE, 0, 0);
  EXPECT_TRUE(IsWindow(first.window));
}

// What the later copy puts on the wire, seen by a window with the first copy's names.
struct Recorder {
  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
      const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
      SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<Recorder*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (message == WM_COPYDATA && self != nullptr) {
      const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lparam);
      self->tags.push_back(data->dwData);
      self->messages.emplace_back(static_cast<const char*>(data->lpData), data->cbData);
      return 1;
    }
    return DefWindowProcW(window, message, wparam, lparam);
  }
  std::vector<ULONG_PTR> tags;
  std::vector<std::string> messages;
};

TEST(LaterCopy, SendsItsFolderAndProgramPathThenExits0) {
  HANDLE mutex = CreateMutexW(nullptr, TRUE, L"com.velmaris.desktop-sim");
  ASSERT_NE(mutex, nullptr);
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = Recorder::procedure;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.lpszClassName = L"com.velmaris.desktop-sic";
  RegisterClassExW(&window_class);
  Recorder recorder;
  HWND window = CreateWindowExW(0, L"com.velmaris.desktop-sic", L"com.velmaris.desktop-siw", 0, 0,
                                0, 0, 0, nullptr, nullptr, window_class.hInstance, &recorder);
  ASSERT_NE(window, nullptr);

  wchar_t temp[MAX_PATH];
  std::wstring folder(temp, GetTempPathW(MAX_PATH, temp));
  folder += L"velmaris guard folder";
  CreateDirectoryW(folder.c_str(), nullptr);
  const auto exit_code = run_probe(L"", folder);

  DestroyWindow(window);
  ReleaseMutex(mutex);
  CloseHandle(mutex);
  ASSERT_EQ(exit_code, 0u);
  ASSERT_EQ(recorder.messages.size(), 1u);
  EXPECT_EQ(recorder.tags[0], handoff_tag);
  // cbData counts the NUL, which ends the text.
  EXPECT_EQ(recorder.messages[0], base::win32::to_utf8(folder) + "|" +
                                      base::win32::to_utf8(probe_path()) + std::string(1, '\0'));
}

TEST(LaterCopy, MeetsTheFirstCopyOfItsOwnIdentifierOnly) {
  FirstCopy first("com.velmaris.guardpair");
  ASSERT_NE(first.window, nullptr);
  EXPECT_EQ(run_probe(L" --identifier com.velmaris.guardother"), 10u) << "a first copy itself";
  EXPECT_TRUE(first.received.arguments.empty());
  EXPECT_EQ(run_probe(L" --identifier com.velmaris.guardpair"), 0u) << "handed over";
  ASSERT_EQ(first.received.arguments.size(), 1u);
  EXPECT_EQ(first.received.arguments[0], (Arguments{base::win32::to_utf8(probe_path()),
                                                    "--identifier", "com.velmaris.guardpair"}));
}

TEST(LaterCopy, MutexWithoutWindowMakesAnOrdinaryCopy) {
  HANDLE mutex = CreateMutexW(nullptr, TRUE, L"com.velmaris.guardlonely-sim");
  ASSERT_NE(mutex, nullptr);
  EXPECT_EQ(run_probe(L" --identifier com.velmaris.guardlonely"), 11u);
  ReleaseMutex(mutex);
  CloseHandle(mutex);
}

}  // namespace
}  // namespace velmaris::instance
