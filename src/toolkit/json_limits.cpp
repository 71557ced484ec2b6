#include "toolkit/json_limits.h"

namespace velmaris::toolkit {

std::optional<JsonLimit> exceeded_json_limit(std::string_view text, const JsonLimits& limits) {
  if (text.size() > limits.max_bytes) return JsonLimit::size;
  std::size_t depth = 0;
  bool in_string = false;
  bool escaped = false;
  for (const char c : text) {
    if (in_string) {
      // A backslash takes the next character with it, so an escaped quote does not end the
      // string; the characters of a \u escape are plain characters here.
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    switch (c) {
      case '"':
        in_string = true;
        break;
      case '{':
      case '[':
        if (++depth > limits.max_depth) return JsonLimit::depth;
        break;
      case '}':
      case ']':
        // A closer without an opener is an error the parser stops at; the count only has to
        // stay sound for what comes before it.
        if (depth > 0) --depth;
        break;
      default:
        break;
    }
  }
  return std::nullopt;
}

}  // namespace velmaris::toolkit
