// Checks a JSON text against size and nesting limits without parsing it, so that an oversized or
// deeply nested text is turned away before any parser or recursive walk sees it.
#pragma once

#include <optional>
#include <string_view>

#include "toolkit/input_limits.h"

namespace velmaris::toolkit {

enum class JsonLimit { size, depth };

// The first limit that `text` goes past, or nothing. One pass over at most `max_bytes` bytes,
// no allocation. The text is not validated: for JSON, and for every prefix of JSON that a parser
// reads before it finds an error, the depth seen here is the depth the parser would reach, so a
// text that passes never nests deeper than `max_depth` in any parser.
[[nodiscard]] std::optional<JsonLimit> exceeded_json_limit(std::string_view text,
                                                           const JsonLimits& limits);

}  // namespace velmaris::toolkit
