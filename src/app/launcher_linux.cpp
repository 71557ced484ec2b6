// The Linux program. A later launch has nothing to do but hand its working folder and
// arguments to the running copy, which takes a few system calls and no Qt at all; loading the
// shell (Qt Widgets, and Qt WebEngine once its window is up) takes ten times as long. So the
// program claims the single instance first and loads the shell library only when this copy is
// going to run it. The claim is given up again before the load: the shell's own guard claims
// once more and keeps the lock, so a launch that comes in between still meets a proper first
// copy.
#include <dlfcn.h>

#include <array>
#include <filesystem>
#include <string>
#include <system_error>

#include "app/identifier.h"
#include "base/posix/library_function.h"
#include "deeplink/command_line.h"
#include "instance/handoff.h"
#include "instance/instance_claim_linux.h"
#include "toolkit/stop.h"

namespace {

namespace fs = std::filesystem;
using namespace velmaris;

constexpr const char* shell_library_name = "libvelmaris-shell.so";
constexpr const char* shell_entry_name = "velmaris_run_shell";

// The same stop, with the same text, as the shell's guard would make when the application
// cannot be built.
[[noreturn]] void stop_launch(const Error& error) {
  toolkit::stop_process("error while running Velmaris desktop: " + error.message);
}

bool handed_over() {
  const auto paths = instance::guard_paths(std::string(app::kIdentifier));
  if (!paths) stop_launch(paths.error());
  const auto claimed = instance::claim_instance(
      *paths, instance::Handoff{instance::working_directory(), deeplink::process_arguments()});
  if (!claimed) stop_launch(claimed.error());
  return claimed->claim == instance::Claim::HandedOver;
}

// Beside the program in the build tree; in the library folder once installed. Found from the
// program's own location only, never through the loader's search path.
[[noreturn]] void run_shell() {
  std::error_code error;
  const fs::path program = fs::read_symlink("/proc/self/exe", error);
  if (error) {
    toolkit::stop_process("error while running Velmaris desktop: the program's own path: " +
                          error.message());
  }
  const std::array candidates = {
      program.parent_path() / shell_library_name,
      program.parent_path() / VELMARIS_SHELL_INSTALLED_FOLDER / shell_library_name};
  for (const auto& candidate : candidates) {
    if (!fs::exists(candidate, error)) continue;
    const auto entry =
        base::posix::library_function(candidate, shell_entry_name, RTLD_NOW | RTLD_LOCAL);
    // The shell ends the process itself: an entry that was found never returns.
    if (entry) reinterpret_cast<void (*)()> (*entry)();
    toolkit::stop_process("error while running Velmaris desktop: " + entry.error().message);
  }
  toolkit::stop_process(std::string("error while running Velmaris desktop: no usable ") +
                        shell_library_name);
}

}  // namespace

int main() {
  if (handed_over()) return 0;
  run_shell();
}
