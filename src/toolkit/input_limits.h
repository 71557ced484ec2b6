// How much the shell reads of the texts that pages and other programs send it, in one place so
// that the numbers are chosen together. Every limit is checked before the text is parsed or
// walked, so nothing recursive ever sees more than these allow.
#pragma once

#include <cstddef>

namespace velmaris::toolkit {

// Limits on one JSON text. Depth counts open objects and arrays, the outermost value being the
// first level: `{}` and `[]` are one level deep, `{"a":[]}` two.
struct JsonLimits {
  std::size_t max_bytes;
  std::size_t max_depth;
};

// A page-bridge message as the page sends it, the request object itself being the first level
// (its arguments object the second). A page's real requests are a few hundred bytes and a few
// levels; 64 levels keep every recursive step of a JSON library far inside any thread's stack.
inline constexpr JsonLimits bridge_message_limits{.max_bytes = 1024 * 1024, .max_depth = 64};

// A "deep-link://new-url" payload: an array of link strings, so one level. The bytes hold a
// link of the largest taken size even after percent-encoding (three times) and JSON escaping
// (twice) have grown it.
inline constexpr JsonLimits deep_link_payload_limits{.max_bytes = 1024 * 1024, .max_depth = 1};

// A launch argument that is tested as a link, in UTF-8 bytes. The Windows command line holds at
// most 32,767 UTF-16 units; a link the router acts on is under 200 bytes.
inline constexpr std::size_t max_link_bytes = 64 * 1024;
static_assert(deep_link_payload_limits.max_bytes >= 6 * max_link_bytes + 4,
              "every link that is taken fits into the payload that announces it");

// A hand-off text, before its terminating NUL, and the arguments it may carry. A later launch
// for a link carries two (the program path and the link).
inline constexpr std::size_t max_handoff_bytes = 1024 * 1024;
inline constexpr std::size_t max_handoff_arguments = 1024;

}  // namespace velmaris::toolkit
