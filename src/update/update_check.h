// One check for a newer version: fetch the feed and its signature, verify, parse, decide, and
// stage the setup. Run off the UI thread: it waits on the network.
#pragma once

#include <filesystem>
#include <variant>
#include <vector>

#include "base/error.h"
#include "base/semver.h"
#include "update/decision.h"
#include "update/release_signature.h"
#include "update/staging.h"
#include "url/url.h"

namespace velmaris::update {

// The feed's signature is 70 to 72 bytes of DER; anything near this is not one.
inline constexpr std::size_t max_signature_bytes = 256;

struct UpdateSource {
  url::Url feed_address;
  url::Url signature_address;
  Transport transport = Transport::https_only;
  std::vector<P256PublicKey> keys;
  base::SemVer own_version;
  std::filesystem::path staging_folder;
  // Where the newest feed taken is remembered (accepted_record.h); outside the staging folder,
  // which holds setups only.
  std::filesystem::path accepted_record;
};

struct Ready {
  base::SemVer version;
  std::filesystem::path setup;
};
struct NotTaken {
  base::SemVer version;
  Reason reason;
};
using CheckOutcome = std::variant<Ready, NotTaken, Broken>;

// Errors are feeds that fail the signature, do not parse or break a limit, setups that are not
// what the feed says, and failures of the network or the system: each a reason for one line.
[[nodiscard]] Result<CheckOutcome> run_update_check(const UpdateSource& source);

}  // namespace velmaris::update
