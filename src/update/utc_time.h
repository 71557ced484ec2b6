// The one time format of the release feed: RFC 3339 in UTC with whole seconds,
// "YYYY-MM-DDTHH:MM:SSZ". Offsets and fractions are refused rather than normalised, so that one
// instant has one spelling in a signed feed.
#pragma once

#include <chrono>
#include <optional>
#include <string_view>

namespace velmaris::update {

[[nodiscard]] std::optional<std::chrono::sys_seconds> parse_utc_time(std::string_view text);

}  // namespace velmaris::update
