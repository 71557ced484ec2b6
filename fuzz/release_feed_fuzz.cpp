// What a release server, or anyone between it and the program, can put in the feed and its
// signature. The signature's DER is read before anything is verified, so it sees every byte an
// attacker likes; the feed is parsed only once verified, but a leaked or rotated key must not
// turn the parser into a way in either.
// - A signature read is the one strict DER spelling of its r and s: encoding them again gives
//   the input back, byte for byte.
// - A feed read stays within its limits, and its fields written out again read back the same.
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz_input.h"
#include "update/ecdsa_signature.h"
#include "update/feed.h"

namespace {

using velmaris::fuzz::invariant_broken;

// One INTEGER of a strict DER signature: the minimal big-endian bytes, with a leading zero where
// the top bit is set (DER integers are signed).
void append_integer(std::vector<std::uint8_t>& out, const std::uint8_t* value) {
  std::size_t first = 0;
  while (first < 31 && value[first] == 0) ++first;
  const bool pad = (value[first] & 0x80) != 0;
  out.push_back(0x02);
  out.push_back(static_cast<std::uint8_t>(32 - first + (pad ? 1 : 0)));
  if (pad) out.push_back(0);
  out.insert(out.end(), value + first, value + 32);
}

std::vector<std::uint8_t> der_of(const velmaris::update::RawP256Signature& raw) {
  std::vector<std::uint8_t> body;
  append_integer(body, raw.data());
  append_integer(body, raw.data() + 32);
  std::vector<std::uint8_t> out{0x30, static_cast<std::uint8_t>(body.size())};
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

std::string json_text(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// The feed as a release machine writes it.
std::string feed_text(const velmaris::update::ReleaseFeed& feed) {
  using namespace std::chrono;
  const auto day = floor<days>(feed.published);
  const year_month_day date(day);
  const hh_mm_ss time(feed.published - day);
  char published[32];
  std::snprintf(published, sizeof published, "%04d-%02u-%02uT%02lld:%02lld:%02lldZ",
                static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                static_cast<unsigned>(date.day()), static_cast<long long>(time.hours().count()),
                static_cast<long long>(time.minutes().count()),
                static_cast<long long>(time.seconds().count()));
  std::string sha256;
  for (const auto byte : feed.sha256) {
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02x", byte);
    sha256 += hex;
  }
  return "{\"version\":" + json_text(velmaris::base::to_string(feed.version)) +
         ",\"published\":" + json_text(published) +
         ",\"url\":" + json_text(feed.setup_address.href()) +
         ",\"size\":" + std::to_string(feed.size) + ",\"sha256\":" + json_text(sha256) + "}";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velmaris;
  const fuzz::ExactBuffer input(data, size);
  const auto bytes = input.view();

  const std::span<const std::uint8_t> der(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                          bytes.size());
  if (const auto raw = update::raw_p256_signature(der)) {
    const auto again = der_of(*raw);
    if (!std::equal(again.begin(), again.end(), der.begin(), der.end())) {
      invariant_broken("a signature read from bytes that are not its strict DER");
    }
  }

  const auto feed = update::parse_release_feed(bytes);
  if (!feed) return 0;
  if (bytes.size() > update::feed_json_limits.max_bytes) invariant_broken("feed over 16 KiB");
  if (feed->size == 0 || feed->size > update::max_setup_bytes) invariant_broken("size limit");
  const auto again = update::parse_release_feed(feed_text(*feed));
  if (!again) invariant_broken("a feed's own fields written out do not read back");
  if (again->version != feed->version || again->published != feed->published ||
      again->setup_address.href() != feed->setup_address.href() || again->size != feed->size ||
      again->sha256 != feed->sha256) {
    invariant_broken("a feed's fields read back differently");
  }
  return 0;
}
