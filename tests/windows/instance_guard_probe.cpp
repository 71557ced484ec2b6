// A copy of "the program" for the guard tests: runs the real guard with the identifier named
// after --identifier (else the program's own) and tells what kind of copy it turned out to be.
//   exit 0: it handed over (the guard ended the process)
//   exit 10: first copy (it owns a hand-off window)      exit 11: ordinary copy
#include <windows.h>

#include <string>
#include <string_view>

#include "base/win32/wide_text.h"
#include "deeplink/command_line.h"
#include "guard_test_app.h"
#include "instance/guard.h"

int main() {
  std::string identifier = "com.velmaris.desktop";
  const auto arguments = velmaris::deeplink::process_arguments();
  for (std::size_t i = 1; i + 1 < arguments.size(); ++i) {
    if (arguments[i] == "--identifier") identifier = arguments[i + 1];
  }
  velmaris::testing::GuardTestApp app;
  auto guard = velmaris::instance::make_single_instance_guard(
      identifier, velmaris::deeplink::process_arguments, nullptr);
  if (!guard->initialize(app.handle())) return 2;
  HWND window = FindWindowW(velmaris::base::win32::to_wide(identifier + "-sic").c_str(),
                            velmaris::base::win32::to_wide(identifier + "-siw").c_str());
  DWORD owner = 0;
  if (window != nullptr) GetWindowThreadProcessId(window, &owner);
  return owner == GetCurrentProcessId() ? 10 : 11;
}
