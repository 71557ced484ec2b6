// Download names chosen by servers: the chosen path lies directly inside the Downloads folder
// and names nothing that exists or is reserved by a running download.
#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "fuzz_input.h"
#include "window/download_policy.h"

namespace fs = std::filesystem;

namespace {

// One folder per fuzzing process, with a few names already taken.
const fs::path& downloads_folder() {
  static const fs::path folder = [] {
    std::error_code ignored;
    fs::path path = fs::temp_directory_path() / ("velmaris-fuzz-" + std::to_string(::getpid()));
    fs::create_directories(path / "taken folder", ignored);
    for (const char* name : {"report.pdf", "report (1).pdf", ".env", "download", "notes"}) {
      std::FILE* file = std::fopen((path / name).c_str(), "w");
      if (file != nullptr) std::fclose(file);
    }
    return path;
  }();
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velmaris;
  const fuzz::ExactBuffer input(data, size);
  const fs::path& folder = downloads_folder();
  const std::set<fs::path> reserved{folder / "report (2).pdf"};
  const auto chosen =
      window::choose_download_path(folder, fs::path(std::string(input.view())), 4242, reserved);
  if (!chosen) return 0;
  if (chosen->parent_path() != folder) fuzz::invariant_broken("chosen path outside the folder");
  const auto name = chosen->filename();
  if (name.empty() || name == "." || name == "..") fuzz::invariant_broken("empty or dot name");
  if (window::is_taken(*chosen)) fuzz::invariant_broken("chosen path exists");
  if (reserved.contains(*chosen)) fuzz::invariant_broken("chosen path is reserved");
  return 0;
}
