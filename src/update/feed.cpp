/*
 * Turns a feed's text into a ReleaseFeed in stages, stopping at the first fault with a reason. The
 * size and nesting limits are checked on the raw text, then FlatObject walks the JSON through SAX
 * callbacks and gathers its members in a map, and last parse_release_feed takes the five fields it
 * knows out of that map and converts each. The wording of an error is joined along the way:
 * FlatObject gives the predicate, such as "holds a null", and the caller puts "the feed" before
 * it.
 */
#include "update/feed.h"

#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <variant>

#include "toolkit/json_limits.h"
#include "update/utc_time.h"

namespace velmaris::update {
namespace {

using Member = std::variant<std::string, std::uint64_t>;

// Collects the members of one flat object. A parse through the library's DOM would keep the last
// of two members with one name; here a name given twice makes the feed ambiguous and is refused,
// so every reader of the signed bytes sees the same feed.
class FlatObject final : public nlohmann::json_sax<nlohmann::json> {
 public:
  static std::expected<std::map<std::string, Member>, FeedError> read(std::string_view text) {
    FlatObject object;
    const bool parsed = nlohmann::json::sax_parse(text.begin(), text.end(), &object);
    // A callback that returns false also makes sax_parse return false, so the stored reason is
    // looked at first; otherwise every refusal would be reported as "is not JSON".
    if (object.error_) return std::unexpected(FeedError{*object.error_});
    if (!parsed || !object.closed_) return std::unexpected(FeedError{"is not JSON"});
    return std::move(object.members_);
  }

  bool null() override { return refuse("holds a null"); }
  bool boolean(bool) override { return refuse("holds a boolean"); }
  // The library calls this for integers written with a minus sign; the others arrive in
  // number_unsigned.
  bool number_integer(number_integer_t) override { return refuse("holds a negative number"); }
  bool number_unsigned(number_unsigned_t value) override { return add(value); }
  // An integer too large for 64 bits also arrives here, since the library falls back to a double
  // for it.
  bool number_float(number_float_t, const string_t&) override { return refuse("holds a fraction"); }
  bool string(string_t& value) override { return add(std::move(value)); }
  bool binary(binary_t&) override { return refuse("holds binary data"); }
  bool start_object(std::size_t) override {
    if (opened_) return refuse("nests an object");
    opened_ = true;
    return true;
  }
  bool key(string_t& name) override {
    // Checked before the name is stored, so the map never holds more than 16 members: a 17th name
    // is refused, whether it is known or not.
    if (members_.size() == feed_max_members) return refuse("has too many members");
    if (members_.contains(name)) return refuse("names \"" + name + "\" twice");
    key_ = std::move(name);
    return true;
  }
  bool end_object() override {
    closed_ = true;
    return true;
  }
  bool start_array(std::size_t) override { return refuse("holds an array"); }
  bool end_array() override { return false; }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

 private:
  // Files the value under the name that key() left in key_. With no object open there is no name,
  // so a lone top-level string or number is refused.
  bool add(Member value) {
    if (!opened_) return refuse("is not an object");
    members_.emplace(std::move(key_), std::move(value));
    return true;
  }
  bool refuse(std::string reason) {
    error_ = std::move(reason);
    return false;
  }

  std::map<std::string, Member> members_;
  std::string key_;
  std::optional<std::string> error_;
  bool opened_ = false;
  bool closed_ = false;
};

std::optional<std::uint8_t> hex_digit(char c) {
  if (c >= '0' && c <= '9') return static_cast<std::uint8_t>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<std::uint8_t>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<std::uint8_t>(c - 'A' + 10);
  return std::nullopt;
}

// Each pair of digits makes one byte, high half first: "a3" gives 10 << 4 | 3, which is 163. The
// length is checked first, so the indexes up to 63 stay inside the text.
std::optional<std::array<std::uint8_t, 32>> parse_sha256(std::string_view hex) {
  std::array<std::uint8_t, 32> digest{};
  if (hex.size() != digest.size() * 2) return std::nullopt;
  for (std::size_t i = 0; i < digest.size(); ++i) {
    const auto high = hex_digit(hex[2 * i]);
    const auto low = hex_digit(hex[2 * i + 1]);
    if (!high || !low) return std::nullopt;
    digest[i] = static_cast<std::uint8_t>(*high << 4 | *low);
  }
  return digest;
}

std::unexpected<FeedError> refuse(std::string reason) {
  return std::unexpected(FeedError{std::move(reason)});
}

}  // namespace

std::expected<ReleaseFeed, FeedError> parse_release_feed(std::string_view bytes) {
  if (const auto limit = toolkit::exceeded_json_limit(bytes, feed_json_limits)) {
    return refuse(*limit == toolkit::JsonLimit::size ? "the feed is too large"
                                                     : "the feed nests values");
  }
  auto members = FlatObject::read(bytes);
  if (!members) return refuse("the feed " + members.error().reason);

  // Null means the member is absent or holds a number. The pointer leads into `members`, which
  // must stay unchanged while it is used.
  const auto text = [&](const char* name) -> const std::string* {
    const auto found = members->find(name);
    return found == members->end() ? nullptr : std::get_if<std::string>(&found->second);
  };
  ReleaseFeed feed;

  const auto* version = text("version");
  if (!version) return refuse("the feed has no \"version\" text");
  auto parsed_version = base::parse_semver(*version);
  if (!parsed_version) return refuse("the feed's version: " + parsed_version.error());
  feed.version = std::move(*parsed_version);

  const auto* published = text("published");
  if (!published) return refuse("the feed has no \"published\" text");
  const auto published_time = parse_utc_time(*published);
  if (!published_time) return refuse("the feed's \"published\" is not YYYY-MM-DDTHH:MM:SSZ");
  feed.published = *published_time;

  const auto* address = text("url");
  if (!address) return refuse("the feed has no \"url\" text");
  auto setup_address = url::parse(*address);
  if (!setup_address) return refuse("the feed's \"url\" is not a URL");
  feed.setup_address = std::move(*setup_address);

  const auto size = members->find("size");
  const auto* size_value =
      size == members->end() ? nullptr : std::get_if<std::uint64_t>(&size->second);
  if (!size_value) return refuse("the feed has no \"size\" number");
  // Both ends belong to the range: 1 and 536870912 pass, 0 and 536870913 do not.
  if (*size_value == 0 || *size_value > max_setup_bytes) {
    return refuse("the feed's \"size\" is not between 1 and " + std::to_string(max_setup_bytes));
  }
  feed.size = *size_value;

  const auto* sha256 = text("sha256");
  if (!sha256) return refuse("the feed has no \"sha256\" text");
  const auto digest = parse_sha256(*sha256);
  if (!digest) return refuse("the feed's \"sha256\" is not 64 hex digits");
  feed.sha256 = *digest;
  return feed;
}

}  // namespace velmaris::update
