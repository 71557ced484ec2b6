#include "app/link_for_next_start.h"

#include <fstream>

#include "toolkit/input_limits.h"
#include "window/profile_folder.h"

namespace velmaris::app {

std::string update_setup_object_name(std::string_view identifier) {
  return "Local\\" + std::string(identifier) + ".update-setup";
}

std::optional<std::filesystem::path> kept_link_file(std::string_view identifier) {
  const auto folder = window::profile_folder(identifier);
  if (!folder) return std::nullopt;
  return *folder / "link-for-next-start";
}

Status keep_link_for_next_start(const std::filesystem::path& file, std::string_view link) {
  if (link.size() > toolkit::max_link_bytes) return fail("the link is too long to keep");
  std::error_code error;
  std::filesystem::create_directories(file.parent_path(), error);
  // Written beside the file and renamed over it, so the next start never reads half a link.
  auto partial = file;
  partial += ".new";
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    out.write(link.data(), static_cast<std::streamsize>(link.size()));
    if (!out.flush()) return fail("cannot write " + partial.string());
  }
  std::filesystem::rename(partial, file, error);
  if (error) return fail("cannot keep the link: " + error.message());
  return {};
}

std::optional<std::string> take_kept_link(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::string link(toolkit::max_link_bytes + 1, '\0');
  in.read(link.data(), static_cast<std::streamsize>(link.size()));
  link.resize(static_cast<std::size_t>(in.gcount()));
  in.close();
  std::error_code error;
  std::filesystem::remove(file, error);
  if (link.empty() || link.size() > toolkit::max_link_bytes) return std::nullopt;
  return link;
}

}  // namespace velmaris::app
