// Percent-encode sets, UTF-8 percent-encoding and percent-decoding.
// https://url.spec.whatwg.org/#percent-encoded-bytes
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/utf.h"

namespace velmaris::url::detail {

// One bit per set, so that one table answers every membership question. Each set includes the
// sets above it in this list except where the Standard says otherwise (fragment and query both
// extend the C0 control set; special-query extends query; path extends query).
enum class EncodeSet : std::uint8_t {
  C0Control = 1U << 0U,     // https://url.spec.whatwg.org/#c0-control-percent-encode-set
  Fragment = 1U << 1U,      // https://url.spec.whatwg.org/#fragment-percent-encode-set
  Query = 1U << 2U,         // https://url.spec.whatwg.org/#query-percent-encode-set
  SpecialQuery = 1U << 3U,  // https://url.spec.whatwg.org/#special-query-percent-encode-set
  Path = 1U << 4U,          // https://url.spec.whatwg.org/#path-percent-encode-set
  Userinfo = 1U << 5U,      // https://url.spec.whatwg.org/#userinfo-percent-encode-set
  Component = 1U << 6U,     // https://url.spec.whatwg.org/#component-percent-encode-set
  FormUrlencoded =
      1U
      << 7U,  // https://url.spec.whatwg.org/#application-x-www-form-urlencoded-percent-encode-set
};

namespace encode_table {

constexpr std::uint8_t bit(EncodeSet s) { return static_cast<std::uint8_t>(s); }

constexpr bool in_any(unsigned char c, std::string_view extra) {
  return extra.find(static_cast<char>(c)) != std::string_view::npos;
}

constexpr std::array<std::uint8_t, 256> build() {
  std::array<std::uint8_t, 256> table{};
  for (unsigned i = 0; i < 256; ++i) {
    const auto c = static_cast<unsigned char>(i);
    const bool c0 = c < 0x20 || c > 0x7E;
    const bool fragment = c0 || in_any(c, " \"<>`");
    const bool query = c0 || in_any(c, " \"#<>");
    const bool special_query = query || c == '\'';
    const bool path = query || in_any(c, "?^`{}");
    const bool userinfo = path || in_any(c, "/:;=@[\\]^|");
    const bool component = userinfo || in_any(c, "$%&+,");
    const bool form = component || in_any(c, "!'()~");
    std::uint8_t bits = 0;
    const auto add = [&bits](bool member, EncodeSet set) {
      if (member) bits = static_cast<std::uint8_t>(bits | bit(set));
    };
    add(c0, EncodeSet::C0Control);
    add(fragment, EncodeSet::Fragment);
    add(query, EncodeSet::Query);
    add(special_query, EncodeSet::SpecialQuery);
    add(path, EncodeSet::Path);
    add(userinfo, EncodeSet::Userinfo);
    add(component, EncodeSet::Component);
    add(form, EncodeSet::FormUrlencoded);
    table[i] = bits;
  }
  return table;
}

inline constexpr std::array<std::uint8_t, 256> kSets = build();

}  // namespace encode_table

constexpr bool in_encode_set(char c, EncodeSet set) {
  return (encode_table::kSets[static_cast<unsigned char>(c)] & encode_table::bit(set)) != 0;
}

// https://encoding.spec.whatwg.org/#utf-8-decode-without-bom: returns well-formed UTF-8, each
// ill-formed subpart replaced by U+FFFD; a leading BOM is kept. The codec is base's.
[[nodiscard]] inline std::string utf8_decode_without_bom(std::string_view bytes) {
  return base::repair_utf8(bytes);
}

enum class SpaceAsPlus : bool { No, Yes };

// https://url.spec.whatwg.org/#string-utf-8-percent-encode: `input` is read as UTF-8 with
// ill-formed subparts as U+FFFD (what a UTF-8 decode of the bytes would give).
void append_percent_encoded(std::string& out, std::string_view input, EncodeSet set,
                            SpaceAsPlus space_as_plus = SpaceAsPlus::No);

// Percent-encodes the code point that starts at input[at] (an ASCII byte of the set in use, or
// the first byte of a UTF-8 sequence, encoded whole or as U+FFFD) and
// returns the index after it.
std::size_t append_percent_encoded_code_point(std::string& out, std::string_view input,
                                              std::size_t at);

// https://url.spec.whatwg.org/#percent-decode
[[nodiscard]] std::string percent_decode(std::string_view input);

constexpr bool is_ascii_hex_digit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

constexpr int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}

}  // namespace velmaris::url::detail
