#include <windows.h>
// After windows.h, which it builds on.
#include <shellapi.h>

#include <memory>
#include <string_view>

#include "base/utf.h"
#include "base/win32/handles.h"
#include "deeplink/command_line.h"

namespace velmaris::deeplink {

std::vector<std::string> process_arguments() {
  // The standard Windows rules split the command line, program path first. Windows text is
  // UTF-16 that may hold unpaired surrogates; those become U+FFFD (lossy conversion) so the
  // argument still takes part in the URL test.
  int count = 0;
  base::win32::LocalMemory<LPWSTR> argv(CommandLineToArgvW(GetCommandLineW(), &count));
  std::vector<std::string> arguments;
  if (argv == nullptr) return arguments;
  arguments.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    const auto* text = reinterpret_cast<const char16_t*>(argv.get()[i]);
    arguments.push_back(base::utf16_to_utf8_lossy(std::u16string_view(text)));
  }
  return arguments;
}

}  // namespace velmaris::deeplink
