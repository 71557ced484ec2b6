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

// The program's callback, run in the first copy for every accepted hand-off with the later
// copy's arguments (program path first) and working folder.
using InstanceCallback =
    std::function<void(toolkit::AppHandle app, const std::vector<std::string>& arguments,
                       const std::string& working_directory)>;

// This process's own command line, program path first: what a later copy hands over.
using ArgumentSource = std::function<std::vector<std::string>()>;

// What the first copy does when another process asks it to end (on Windows, the setup sends
// WM_CLOSE to the hand-off window before it replaces the program's files).
using CloseRequest = std::function<void(toolkit::AppHandle app)>;

// The platform's guard (guard_windows.cpp / guard_linux.cpp). Its names come from
// `identifier`; a hand-off it receives goes to `deliver_handoff` with `callback`.
[[nodiscard]] std::unique_ptr<toolkit::Plugin> make_single_instance_guard(
    std::string identifier, ArgumentSource arguments, InstanceCallback callback,
    CloseRequest close_request = {});

// What the first copy does with a received hand-off text: decode it (a text past the limits is
// dropped here) and run `callback` with its arguments and directory.
void deliver_handoff(toolkit::AppHandle app, const InstanceCallback& callback,
                     std::string_view text);

}  // namespace velmaris::instance
