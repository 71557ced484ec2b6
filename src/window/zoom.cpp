#include "window/zoom.h"

#include <algorithm>
#include <charconv>
#include <string>
#include <system_error>
#include <utility>

#include "base/profile_file.h"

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

ZoomMemory::ZoomMemory(std::filesystem::path file, LogSink log)
    : file_(std::move(file)), log_(or_standard_error(std::move(log))) {
  auto remembered = base::read_profile_file(file_);
  if (!remembered) {
    log_("zoom: " + remembered.error().message + "; starting at " + std::to_string(normal_zoom) +
         " %");
    return;
  }
  if (*remembered) percent_ = parse_zoom(**remembered);
}

int ZoomMemory::apply(toolkit::ZoomRequest request) {
  const int next = next_zoom(percent_, request);
  if (next == percent_) return percent_;
  percent_ = next;
  // A zoom that cannot be remembered still applies to this run.
  if (auto saved = base::write_profile_file(file_, std::to_string(percent_) + "\n"); !saved) {
    if (!write_failure_said_) {
      log_("zoom: " + saved.error().message + "; the zoom applies to this run only");
    }
    write_failure_said_ = true;
  } else {
    write_failure_said_ = false;
  }
  return percent_;
}

}  // namespace velmaris::window
