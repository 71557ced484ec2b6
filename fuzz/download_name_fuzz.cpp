// Download names chosen by servers: the chosen path lies directly inside the Downloads folder,
// names nothing that exists or is reserved by a running download, and its name hides nothing
// (no control or bidirectional character) under the rules of either system.
#include <unistd.h>

#include <filesystem>
#include <string>
#include <string_view>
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

// Characters no chosen name may hold under `rules`.
bool is_hidden_or_refused(char32_t c, velmaris::window::NameRules rules) {
  if (c <= 0x1F || (c >= 0x7F && c <= 0x9F) || c == 0x200E || c == 0x200F ||
      (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069)) {
    return true;
  }
  return rules == velmaris::window::NameRules::windows &&
         std::u32string_view(U"<>:\"/\\|?*").find(c) != std::u32string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velmaris;
  const fuzz::ExactBuffer input(data, size);
  const fs::path& folder = downloads_folder();
  const std::set<fs::path> reserved{folder / "report (2).pdf"};
  for (const auto rules : {window::NameRules::posix, window::NameRules::windows}) {
    const auto chosen = window::choose_download_path(folder, fs::path(std::string(input.view())),
                                                     4242, reserved, {.rules = rules});
    if (!chosen) continue;
    if (chosen->parent_path() != folder) fuzz::invariant_broken("chosen path outside the folder");
    const auto name = chosen->filename();
    if (name.empty() || name == "." || name == "..") fuzz::invariant_broken("empty or dot name");
    if (window::is_taken(*chosen)) fuzz::invariant_broken("chosen path exists");
    if (reserved.contains(*chosen)) fuzz::invariant_broken("chosen path is reserved");
    const std::u32string text = name.u32string();
    for (const char32_t c : text) {
      if (is_hidden_or_refused(c, rules)) fuzz::invariant_broken("hidden or refused character");
    }
    if (rules == window::NameRules::windows && (text.back() == U'.' || text.back() == U' ')) {
      fuzz::invariant_broken("trailing dot or space");
    }
  }
  return 0;
}
