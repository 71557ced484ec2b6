// velmaris-setup-helper.exe: the two jobs of the Windows setup that NSIS's own instructions
// cannot do, run from the setup's plug-ins folder. It prints at most one line, which the setup
// logs, and answers with its exit code:
//   close-running IDENTIFIER SECONDS   0: no copy runs (one that ran has closed)
//                                      1: a copy still runs, or could not be asked to close
//   set-app-id SHORTCUT APP_ID         0: done    1: the shortcut keeps no ID
//   2: wrong arguments
#include <windows.h>
// After windows.h, which it builds on.
#include <objbase.h>

#include <chrono>
#include <cstdio>
#include <cwchar>
#include <string>
#include <string_view>

#include "base/win32/com_apartment.h"
#include "base/win32/wide_text.h"
#include "running_copy.h"
#include "shortcut_app_id.h"

namespace velmaris::setup {
namespace {

constexpr int kDone = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;

int report(int code, const std::string& line) {
  std::fputs((line + "\n").c_str(), stdout);
  return code;
}

int close_running(std::wstring_view identifier, std::wstring_view seconds_text) {
  wchar_t* end = nullptr;
  const std::wstring seconds_copy(seconds_text);
  const unsigned long seconds = std::wcstoul(seconds_copy.c_str(), &end, 10);
  if (seconds_copy.empty() || *end != L'\0') return report(kUsage, "SECONDS is not a number");
  const auto outcome =
      close_running_copy(base::win32::to_utf8(identifier), std::chrono::seconds(seconds));
  if (!outcome) return report(kFailed, outcome.error().message);
  switch (*outcome) {
    case CloseOutcome::NotRunning:
      return kDone;
    case CloseOutcome::Closed:
      return report(kDone, "the running copy has closed");
    case CloseOutcome::StillRunning:
      return report(kFailed, "the running copy was asked to close and still runs after " +
                                 std::to_string(seconds) + " s");
  }
  return kFailed;
}

int set_app_id(const std::wstring& shortcut, const std::wstring& app_id) {
  // The shell link lives in a single-threaded apartment, for the object's life; a thread
  // already in the other model still reaches it.
  const auto apartment = base::win32::ComApartment::enter(base::win32::OtherModel::Accepted);
  if (!apartment) return report(kFailed, apartment.error().message);
  const Status status = set_shortcut_app_id(shortcut, app_id);
  if (!status) return report(kFailed, status.error().message);
  return kDone;
}

}  // namespace
}  // namespace velmaris::setup

int wmain(int argc, wchar_t** argv) {
  using namespace velmaris::setup;
  const std::wstring_view command = argc > 1 ? argv[1] : L"";
  if (command == L"close-running" && argc == 4) return close_running(argv[2], argv[3]);
  if (command == L"set-app-id" && argc == 4) return set_app_id(argv[2], argv[3]);
  std::fputs(
      "usage: velmaris-setup-helper close-running IDENTIFIER SECONDS\n"
      "       velmaris-setup-helper set-app-id SHORTCUT APP_ID\n",
      stderr);
  return kUsage;
}
