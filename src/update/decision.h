// Whether to take a release feed whose signature holds: a pure function of the feed, the running
// version and the newest feed taken before, so that every refusal is a row of a table test.
#pragma once

#include <chrono>
#include <optional>
#include <string_view>

#include "base/semver.h"
#include "update/feed.h"
#include "url/url.h"

namespace velmaris::update {

// Release builds fetch over https only; a development build may use its own http origin.
enum class Transport { https_only, http_too };

// What the program keeps of the newest feed it has taken, so that an older signed feed cannot be
// replayed to it.
struct AcceptedFeed {
  base::SemVer version;
  std::chrono::sys_seconds published;
  friend bool operator==(const AcceptedFeed&, const AcceptedFeed&) = default;
};

enum class Reason {
  newer,                      // taken
  setup_address_not_allowed,  // not https (or http in a development build)
  not_newer,                  // equal to or older than the running version
  pre_release,                // a pre-release, and the program is none
  published_before_accepted,  // older than the newest feed taken: a replay
  older_than_accepted,        // a lower version than the newest feed taken
};

struct Decision {
  bool take = false;
  Reason reason = Reason::not_newer;
  friend bool operator==(const Decision&, const Decision&) = default;
};

[[nodiscard]] Decision decide(const ReleaseFeed& feed, const base::SemVer& own,
                              const std::optional<AcceptedFeed>& newest_accepted,
                              Transport transport);

// Whether the feed or a setup may be fetched from `address`.
[[nodiscard]] bool address_allowed(const url::Url& address, Transport transport);

// The reason in words, for the one "update: …" line on standard error.
[[nodiscard]] std::string_view describe(Reason reason);

}  // namespace velmaris::update
