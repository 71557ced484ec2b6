// The newest feed the program has taken, as it keeps it in the profile between runs: two lines,
// the version and the feed's publication time in seconds since 1970 (UTC). A record that does not
// read back is treated as absent: the running version alone then bounds what is taken.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "update/decision.h"

namespace velmaris::update {

// The record is tiny; anything larger is not one.
inline constexpr std::size_t max_accepted_record_bytes = 512;

[[nodiscard]] std::string format_accepted_record(const AcceptedFeed& accepted);
[[nodiscard]] std::optional<AcceptedFeed> parse_accepted_record(std::string_view text);

}  // namespace velmaris::update
