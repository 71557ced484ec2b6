#include "update/decision.h"

namespace velmaris::update {

bool address_allowed(const url::Url& address, Transport transport) {
  if (address.scheme() == "https") return true;
  return transport == Transport::http_too && address.scheme() == "http";
}

Decision decide(const ReleaseFeed& feed, const base::SemVer& own,
                const std::optional<AcceptedFeed>& newest_accepted, Transport transport) {
  const auto refuse = [](Reason reason) { return Decision{false, reason}; };
  if (!address_allowed(feed.setup_address, transport)) {
    return refuse(Reason::setup_address_not_allowed);
  }
  // Precedence, not equality: "1.0.1+build.2" is not newer than "1.0.1".
  if (base::compare_precedence(feed.version, own) <= 0) return refuse(Reason::not_newer);
  if (!feed.version.pre_release.empty() && own.pre_release.empty()) {
    return refuse(Reason::pre_release);
  }
  if (newest_accepted) {
    if (feed.published < newest_accepted->published) {
      return refuse(Reason::published_before_accepted);
    }
    // A feed published later that names a lower version is a withdrawn release; the staged or
    // installed one stays.
    if (base::compare_precedence(feed.version, newest_accepted->version) < 0) {
      return refuse(Reason::older_than_accepted);
    }
  }
  return Decision{true, Reason::newer};
}

std::string_view describe(Reason reason) {
  switch (reason) {
    case Reason::newer:
      return "a newer version";
    case Reason::setup_address_not_allowed:
      return "the setup's address is not https";
    case Reason::not_newer:
      return "not newer than the running version";
    case Reason::pre_release:
      return "a pre-release, and this program is none";
    case Reason::published_before_accepted:
      return "published before the newest feed taken (a replay)";
    case Reason::older_than_accepted:
      return "a lower version than the newest feed taken";
  }
  return "unknown";
}

}  // namespace velmaris::update
