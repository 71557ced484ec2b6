// The hand-off text a later copy sends to the first copy: UTF-8 "cwd|arg0|arg1..." followed by
// one NUL byte. Nothing is escaped: a "|" inside the directory or an argument reads as a
// separator. Copies of different versions meet through this text, so it stays as it is.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmaris::instance {

// The first copy accepts a hand-off message only with this tag (WM_COPYDATA's dwData).
inline constexpr unsigned handoff_tag = 1542;

struct Handoff {
  std::string working_directory;
  std::vector<std::string> arguments;  // program path first
  friend bool operator==(const Handoff&, const Handoff&) = default;
};

// The text, its terminating NUL included.
[[nodiscard]] std::string encode_handoff(std::string_view working_directory,
                                         const std::vector<std::string>& arguments);

// Reads `bytes` up to the first NUL (or to its end when it holds none), repairs invalid UTF-8
// with U+FFFD and splits at every "|": the first piece is the directory, the rest the
// arguments (none without a "|"). Nothing when the text before the NUL is longer than
// `max_handoff_bytes` or carries more than `max_handoff_arguments` arguments: no launch sends
// such a text, and no more than the limit is ever read of it.
[[nodiscard]] std::optional<Handoff> decode_handoff(std::string_view bytes);

}  // namespace velmaris::instance
