// Start-up: assembling the application in its fixed order, and the set-up step.
#pragma once

#include "app/built_in_config.h"
#include "deeplink/intake.h"
#include "page/opener.h"
#include "toolkit/app_handle.h"
#include "toolkit/plugin.h"

namespace velmaris::app {

// Builds the configuration record, the services and the application (identity, page-request
// gate, services in their fixed order, set-up hook) and hands the main thread to its run loop.
// Never returns: the process ends in the run loop, in the single-instance service, or with a
// stop.
[[noreturn]] void run_application();

// The set-up hook, run once when the run loop is ready: app origin, start address, user
// agent, main window, window-size line, deep links. The first error ends set-up; an app origin
// that cannot be had stops the process with "valid fallback app url".
// `updater` (none on Linux) starts its checks when the first page has been shown.
[[nodiscard]] Status set_up_application(toolkit::AppHandle app, const BuiltInConfig& config,
                                        const deeplink::DeepLinkPlugin& intake,
                                        page::OpenerPlugin& opener,
                                        toolkit::Plugin* updater = nullptr);

}  // namespace velmaris::app
