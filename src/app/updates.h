// The program's own updater, where there is one: on Windows. On Linux the package manager
// updates the program (the Debian package's apt source), so there is none.
#pragma once

#include <memory>

#include "app/built_in_config.h"
#include "toolkit/app_handle.h"
#include "toolkit/plugin.h"
#include "toolkit/window.h"
#include "url/url.h"

namespace velmaris::app {

// The updater service, or nothing when the build has updates off.
[[nodiscard]] std::unique_ptr<toolkit::Plugin> make_updater();

// Starts the updater's checks; called when the main window has shown its first page.
void start_updater(toolkit::Plugin& updater, toolkit::AppHandle app, const url::Url& app_origin,
                   const BuiltInConfig& config, std::weak_ptr<toolkit::Window> main_window);

}  // namespace velmaris::app
