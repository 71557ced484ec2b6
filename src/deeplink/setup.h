// The deep-link step of the set-up: registration, the router's listener, the launch link.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "deeplink/intake.h"
#include "toolkit/app_handle.h"
#include "url/url.h"

namespace velmaris::deeplink {

// Registers one scheme with the system (the program passes `register_scheme` with its
// identity).
using SchemeRegistrar = std::function<Status(std::string_view scheme)>;

// Registers every scheme in order (the first failure ends the step with that error and nothing
// is subscribed), subscribes the router's listener to "deep-link://new-url", then routes the
// link this process was started with, as `intake` holds it, if any.
[[nodiscard]] Status set_up_deep_links(toolkit::AppHandle app, const url::Url& app_origin,
                                       const DeepLinkPlugin& intake,
                                       std::span<const std::string> schemes,
                                       const SchemeRegistrar& register_scheme);

}  // namespace velmaris::deeplink
