// The deep-link step of the set-up: registration, the router's listener, the launch link.
#pragma once

#include <functional>
#include <string_view>

#include "deeplink/registration.h"
#include "toolkit/app_handle.h"
#include "url/url.h"

namespace velmaris::deeplink {

using SchemeRegistrar = std::function<Status(const app::BuiltInConfig&, std::string_view)>;

// Registers every configured scheme in order (the first failure ends the step with that
// error and nothing is subscribed), subscribes the router's listener to "deep-link://new-url",
// then routes the link this process was started with, if any.
[[nodiscard]] Status set_up_deep_links(toolkit::AppHandle app, const url::Url& app_origin,
                                       const SchemeRegistrar& register_fn = register_scheme);

}  // namespace velmaris::deeplink
