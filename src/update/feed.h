// The release feed: a small JSON object, signed by the release key over its exact bytes, that
// names the newest setup. Only its parsing is here; its signature is checked before it is parsed.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "base/semver.h"
#include "toolkit/input_limits.h"
#include "url/url.h"

namespace velmaris::update {

// A real feed is about 300 bytes. 16 KiB leaves room for fields a later program may add while
// keeping what an unsigned or forged feed can make the parser read small. The feed is one flat
// object: nothing in it needs nesting, so any nesting is refused.
inline constexpr toolkit::JsonLimits feed_json_limits{.max_bytes = 16 * 1024, .max_depth = 1};
// Members of the object, known or not (unknown ones are skipped, so a later feed can add some).
inline constexpr std::size_t feed_max_members = 16;
// The largest setup the program downloads. Today's setup is about 3 MiB; a setup with a fixed
// copy of the web-view runtime would be about 200 MiB.
inline constexpr std::uint64_t max_setup_bytes = 512ull * 1024 * 1024;

struct ReleaseFeed {
  base::SemVer version;
  std::chrono::sys_seconds published;
  url::Url setup_address;
  std::uint64_t size = 0;
  std::array<std::uint8_t, 32> sha256{};
};

struct FeedError {
  std::string reason;
};

// Parses the bytes of a feed whose signature has been verified: one object holding "version"
// (semantic version), "published" (UTC, "YYYY-MM-DDTHH:MM:SSZ"), "url" (absolute), "size"
// (1 .. max_setup_bytes) and "sha256" (64 hex digits), each exactly once.
[[nodiscard]] std::expected<ReleaseFeed, FeedError> parse_release_feed(std::string_view bytes);

}  // namespace velmaris::update
