// The user agent by which the web application recognises the shell.
#pragma once

#include <string>
#include <string_view>

#include "base/semver.h"

namespace velmaris::window {

// Fixed on purpose: the web application keys on this text, not on the installed engine.
inline constexpr std::string_view kBaseUserAgent =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/124.0.0.0 Safari/537.36 Edg/124.0.0.0";
inline constexpr std::string_view kUserAgentToken = "VelmarisDesktop";

// kBaseUserAgent + " " + kUserAgentToken + "/" + the Semantic Versioning text of `version`.
[[nodiscard]] std::string build_user_agent(const base::SemVer& version);

}  // namespace velmaris::window
