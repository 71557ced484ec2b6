// The size bound of the hand-off text. The first copy hangs up on a longer text unread, so a
// later copy must never send one: it would get no acknowledgement and could not tell a refused
// hand-off from a first copy that died.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/input_limits.h"

namespace velmaris::instance {

// The most a hand-off text may hold, its terminating NUL not counted, and the most "|"
// separators it may have; the first copy reads nothing of a text past either. A working
// folder and a link need a tiny part of them.
using toolkit::max_handoff_arguments;
using toolkit::max_handoff_bytes;

struct FittedHandoff {
  std::string text;  // the encoded hand-off, its NUL included
  std::size_t dropped_arguments = 0;
};

// The hand-off text of `working_directory` and `arguments`, kept within both limits: the
// first argument that would overflow one is dropped with every argument after it, so the text
// holds the command line up to that point. A working folder too long to carry goes as the
// empty text, like one that cannot be read.
[[nodiscard]] FittedHandoff fit_handoff(std::string_view working_directory,
                                        const std::vector<std::string>& arguments);

}  // namespace velmaris::instance
