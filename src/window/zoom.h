// The page's zoom: steps of 10 % between 50 % and 200 %, and the zoom remembered in a file of
// the profile, so that it is the same after a restart.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "toolkit/window.h"
#include "window/log_line.h"

namespace velmaris::window {

inline constexpr int minimum_zoom = 50;
inline constexpr int maximum_zoom = 200;
inline constexpr int zoom_step = 10;
inline constexpr int normal_zoom = 100;

// The zoom after `request`, from `percent`: one step in or out, never past the limits, or back
// to 100 %. A zoom off the steps (from an older file) moves to the next step in that direction.
[[nodiscard]] int next_zoom(int percent, toolkit::ZoomRequest request);

// The zoom a remembered text names: a whole number of percent on a step within the limits;
// anything else is 100 %.
[[nodiscard]] int parse_zoom(std::string_view text);

// The zoom of one profile, read once from `file` and written there at every change, through
// the profile-file helper. A file that cannot be read (a link, a FIFO, too large) counts as
// none, and one that cannot be written (a read-only or full disk) leaves the zoom to this
// run; each is said in one line on `log` (standard error by default).
class ZoomMemory {
 public:
  explicit ZoomMemory(std::filesystem::path file, LogSink log = {});

  [[nodiscard]] int percent() const { return percent_; }
  // Takes `request` and writes the new zoom; the zoom changes even when it cannot be written.
  int apply(toolkit::ZoomRequest request);

 private:
  std::filesystem::path file_;
  LogSink log_;
  int percent_ = normal_zoom;
  // Said once, not at every step, until a write succeeds again.
  bool write_failure_said_ = false;
};

}  // namespace velmaris::window
