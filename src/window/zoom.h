// The page's zoom: steps of 10 % between 50 % and 200 %, and the zoom remembered in a file of
// the profile, so that it is the same after a restart.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "base/error.h"
#include "toolkit/window.h"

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

// The zoom of one profile, read once from `file` and written there at every change.
class ZoomMemory {
 public:
  explicit ZoomMemory(std::filesystem::path file);

  [[nodiscard]] int percent() const { return percent_; }
  // Takes `request` and writes the new zoom; the zoom changes even when it cannot be written.
  int apply(toolkit::ZoomRequest request);

 private:
  [[nodiscard]] Status save() const;

  std::filesystem::path file_;
  int percent_ = normal_zoom;
};

}  // namespace velmaris::window
