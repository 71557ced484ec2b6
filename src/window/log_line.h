// Where the window's parts say, in one line each, what went wrong and what they do about it
// while the window goes on (a retry, a zoom not remembered): standard error, unless a test
// passes a sink of its own.
#pragma once

#include <functional>
#include <string_view>

namespace velmaris::window {

using LogSink = std::function<void(std::string_view line)>;

// `sink`, or standard error when it is empty.
[[nodiscard]] LogSink or_standard_error(LogSink sink);

}  // namespace velmaris::window
