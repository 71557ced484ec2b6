#include <windows.h>
// After windows.h, which it builds on.
#include <shellapi.h>

#include <memory>
#include <string_view>

#include "deeplink/command_line.h"
#include "deeplink/utf8_repair.h"

namespace velmaris::deeplink {
namespace {

struct LocalFreeDeleter {
  void operator()(LPWSTR* argv) const { LocalFree(argv); }
};

}  // namespace

std::vector<std::string> process_arguments() {
  // The standard Windows rules split the command line, program path first. Windows text is
  // UTF-16 that may hold unpaired surrogates; those become U+FFFD (lossy conversion) so the
  // argument still takes part in the URL test.
  int count = 0;
  std::unique_ptr<LPWSTR, LocalFreeDeleter> argv(CommandLineToArgvW(GetCommandLineW(), &count));
  std::vector<std::string> arguments;
  if (argv == nullptr) return arguments;
  arguments.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    const auto* text = reinterpret_cast<const char16_t*>(argv.get()[i]);
    arguments.push_back(utf16_to_utf8_lossy(std::u16string_view(text)));
  }
  return arguments;
}

}  // namespace velmaris::deeplink
