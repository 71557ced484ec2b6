#include "window/zoom.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <sstream>
#include <system_error>

namespace velmaris::window {

int next_zoom(int percent, toolkit::ZoomRequest request) {
  switch (request) {
    case toolkit::ZoomRequest::zoom_in: {
      const int next = (percent / zoom_step + 1) * zoom_step;
      return std::clamp(next, minimum_zoom, maximum_zoom);
    }
    case toolkit::ZoomRequest::zoom_out: {
      const int next = (percent + zoom_step - 1) / zoom_step * zoom_step - zoom_step;
      return std::clamp(next, minimum_zoom, maximum_zoom);
    }
    case toolkit::ZoomRequest::reset:
      return normal_zoom;
  }
  return normal_zoom;
}

int parse_zoom(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
  int percent = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), percent);
  if (error != std::errc() || end != text.data() + text.size() || percent < minimum_zoom ||
      percent > maximum_zoom || percent % zoom_step != 0) {
    return normal_zoom;
  }
  return percent;
}

ZoomMemory::ZoomMemory(std::filesystem::path file) : file_(std::move(file)) {
  std::ifstream in(file_);
  if (!in) return;  // nothing remembered yet
  std::ostringstream text;
  text << in.rdbuf();
  percent_ = parse_zoom(text.str());
}

int ZoomMemory::apply(toolkit::ZoomRequest request) {
  const int next = next_zoom(percent_, request);
  if (next == percent_) return percent_;
  percent_ = next;
  // Unchecked on purpose: a zoom that cannot be remembered still applies to this run.
  (void)save();
  return percent_;
}

Status ZoomMemory::save() const {
  // Written beside the file and renamed over it, so that a crash never leaves half a number.
  std::filesystem::path partial = file_;
  partial += ".new";
  {
    std::ofstream out(partial, std::ios::trunc);
    out << percent_ << '\n';
    if (!out.flush()) return fail("cannot write " + partial.string());
  }
  std::error_code error;
  std::filesystem::rename(partial, file_, error);
  if (error) return fail("cannot replace " + file_.string() + ": " + error.message());
  return {};
}

}  // namespace velmaris::window
