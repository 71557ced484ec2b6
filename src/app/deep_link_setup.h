// The deep-link step of set-up: scheme registration, the router's listener, the launch link.
#pragma once

#include "toolkit/app_handle.h"
#include "url/url.h"

namespace velmaris::app {

[[nodiscard]] Status set_up_deep_links(toolkit::AppHandle app, const url::Url& app_origin);

}  // namespace velmaris::app
