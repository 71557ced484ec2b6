// The "single-instance" plug-in service: at most one copy per user session. A later launch
// hands its working folder and arguments to the first copy and exits with status 0 while the
// application is being built, before it has any window.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/app_handle.h"
#include "toolkit/plugin.h"

namespace velmaris::instance {

inline constexpr std::string_view plugin_name = "single-instance";

// The program's callback, run in the first copy for every accepted hand-off.
using InstanceCallback =
    std::function<void(toolkit::AppHandle app, const std::vector<std::string>& arguments,
                       const std::string& working_directory)>;

// The platform's guard (guard_windows.cpp / guard_linux.cpp). Its callback is
// `deliver_handoff` with `callback`.
[[nodiscard]] std::unique_ptr<toolkit::Plugin> make_single_instance_guard(
    InstanceCallback callback);

// What the first copy does with a received hand-off text: decode it (a text past the limits is
// dropped here), give the arguments to the deep-link service's `take_launch_links` (when that
// service is installed), then run `callback` with the same arguments and directory.
void deliver_handoff(toolkit::AppHandle app, const InstanceCallback& callback,
                     std::string_view text);

}  // namespace velmaris::instance
