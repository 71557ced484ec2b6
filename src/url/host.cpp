#include "url/host.h"

#include <algorithm>
#include <cstring>

#include "url/ascii.h"
#include "url/idna.h"
#include "url/percent_encode.h"

namespace velmaris::url::detail {

namespace {

constexpr std::uint8_t kForbiddenHost = 1U << 0U;
constexpr std::uint8_t kForbiddenDomain = 1U << 1U;

constexpr std::array<std::uint8_t, 256> build_host_table() {
  std::array<std::uint8_t, 256> table{};
  // https://url.spec.whatwg.org/#forbidden-host-code-point
  constexpr std::string_view host = std::string_view("\0\t\n\r #/:<>?@[\\]^|", 17);
  for (const char c : host) table[static_cast<unsigned char>(c)] |= kForbiddenHost;
  // https://url.spec.whatwg.org/#forbidden-domain-code-point
  for (unsigned i = 0; i < 256; ++i) {
    if ((table[i] & kForbiddenHost) != 0 || i <= 0x1F || i == '%' || i == 0x7F) {
      table[i] |= kForbiddenDomain;
    }
  }
  return table;
}

constexpr std::array<std::uint8_t, 256> kHostTable = build_host_table();

// For the one pass over an ASCII domain: whether a byte needs a closer look (a forbidden
// domain code point, which includes "%", or a non-ASCII byte).
constexpr std::array<bool, 256> build_domain_attention() {
  std::array<bool, 256> table{};
  for (unsigned i = 0; i < 256; ++i) {
    table[i] = (kHostTable[i] & kForbiddenDomain) != 0 || i >= 0x80;
  }
  return table;
}
constexpr std::array<bool, 256> kDomainAttention = build_domain_attention();

constexpr bool is_forbidden_host_code_point(char c) {
  return (kHostTable[static_cast<unsigned char>(c)] & kForbiddenHost) != 0;
}

constexpr bool is_forbidden_domain_code_point(char c) {
  return (kHostTable[static_cast<unsigned char>(c)] & kForbiddenDomain) != 0;
}

constexpr std::array<char, 256> build_ascii_lower() {
  std::array<char, 256> table{};
  for (unsigned i = 0; i < 256; ++i) table[i] = ascii_lower(static_cast<char>(i));
  return table;
}
constexpr std::array<char, 256> kAsciiLower = build_ascii_lower();

constexpr std::uint64_t kIpv4Saturation = std::uint64_t{1} << 32U;

// https://url.spec.whatwg.org/#concept-opaque-host-parser
std::expected<HostKind, Error> parse_opaque_host(std::string_view input, std::string& out) {
  for (const char c : input) {
    if (is_forbidden_host_code_point(c)) return std::unexpected(Error::HostInvalidCodePoint);
  }
  append_percent_encoded(out, input, EncodeSet::C0Control);
  return input.empty() ? HostKind::Empty : HostKind::Opaque;
}

enum class AsciiDomain : std::uint8_t { Done, NeedsDecoding };

// https://url.spec.whatwg.org/#concept-domain-to-ascii (the domain parser) with beStrict false,
// for a domain that is an ASCII string, in one pass: "If domain is an ASCII string, then set
// result to domain, lowercased." and "If result contains a forbidden domain code point, then
// return failure." The host parser's percent-decoding before it is fused in, as a domain without
// "%" decodes to itself; a domain with "%" or a non-ASCII byte is left to the caller
// (NeedsDecoding, with `out` as it was).
//
// NOTE: the lowercase is the result even where Unicode ToASCII fails ("xn--a", "xn--",
// "xn--ls8h="): "When beStrict is false and domain is an ASCII string, the algorithm returns
// domain lowercased regardless of Unicode ToASCII's outcome, due to web compatibility." Such a
// failure is only a domain-to-ASCII validation error, and this parser reports only the errors
// that end parsing, so ToASCII is not run for an ASCII domain at all.
std::expected<AsciiDomain, Error> append_ascii_domain(std::string_view domain, std::string& out) {
  const std::size_t start = out.size();
  bool attention = false;
  // NOTE: not resize_and_overwrite: libstdc++ 12 hands its callback the grown capacity
  // instead of the requested size when it has to reallocate.
  out.resize(start + domain.size());
  char* dest = out.data() + start;
  for (const char c : domain) {
    const auto byte = static_cast<unsigned char>(c);
    attention |= kDomainAttention[byte];
    *dest++ = kAsciiLower[byte];
  }
  if (!attention) return AsciiDomain::Done;
  const bool needs_decoding = std::any_of(domain.begin(), domain.end(), [](char c) {
    return c == '%' || static_cast<unsigned char>(c) >= 0x80;
  });
  if (!needs_decoding) return std::unexpected(Error::DomainInvalidCodePoint);
  out.resize(start);
  return AsciiDomain::NeedsDecoding;
}

// https://url.spec.whatwg.org/#concept-domain-to-ascii (the domain parser) with beStrict false,
// for a domain that is not an ASCII string ("Otherwise:"): "Set result to the result of running
// domain parser ToASCII with domain and false." (domain_to_ascii_uts46), then "If result is a
// failure value, then return failure.", "If result is the empty string, then return failure."
// and "If result contains a forbidden domain code point, then return failure."
std::expected<void, Error> append_unicode_domain(std::string_view domain, std::string& out) {
  const auto result = domain_to_ascii_uts46(domain);
  if (!result || result->empty()) return std::unexpected(Error::DomainToAscii);
  if (std::any_of(result->begin(), result->end(), is_forbidden_domain_code_point)) {
    return std::unexpected(Error::DomainInvalidCodePoint);
  }
  out.append(*result);
  return {};
}

}  // namespace

// https://url.spec.whatwg.org/#ipv4-number-parser
std::optional<Ipv4Number> parse_ipv4_number(std::string_view input) {
  if (input.empty()) return std::nullopt;
  bool validation_error = false;
  unsigned radix = 10;
  if (input.size() >= 2 && input[0] == '0' && (input[1] == 'x' || input[1] == 'X')) {
    validation_error = true;
    input.remove_prefix(2);
    radix = 16;
  } else if (input.size() >= 2 && input[0] == '0') {
    validation_error = true;
    input.remove_prefix(1);
    radix = 8;
  }
  if (input.empty()) return Ipv4Number{0, true};
  std::uint64_t value = 0;
  for (const char c : input) {
    unsigned digit = 0;
    if (radix == 16) {
      if (!is_ascii_hex_digit(c)) return std::nullopt;
      digit = static_cast<unsigned>(hex_value(c));
    } else {
      if (c < '0' || c >= static_cast<char>('0' + radix)) return std::nullopt;
      digit = static_cast<unsigned>(c - '0');
    }
    // Every digit must still be checked, but the value only needs to be known up to 2^32:
    // anything larger fails the range checks of the IPv4 parser all the same.
    value = std::min(value * radix + digit, kIpv4Saturation);
  }
  return Ipv4Number{value, validation_error};
}

// https://url.spec.whatwg.org/#ends-in-a-number-checker
bool ends_in_a_number(std::string_view input) {
  // 1-2. The last item of the strict split on ".", ignoring one trailing empty item unless it
  // is the only item.
  if (input.empty()) return false;
  if (input.back() == '.') input.remove_suffix(1);
  // Every number ends in a digit of some radix or in the "x" of a bare "0x": most domains are
  // settled by their last letter.
  if (input.empty() ||
      !(is_ascii_hex_digit(input.back()) || input.back() == 'x' || input.back() == 'X')) {
    return false;
  }
  const std::size_t dot = input.rfind('.');
  const std::string_view last = dot == std::string_view::npos ? input : input.substr(dot + 1);
  // 4. If last is non-empty and contains only ASCII digits, return true.
  if (!last.empty() && std::all_of(last.begin(), last.end(), is_ascii_digit)) return true;
  // 5. If parsing last as an IPv4 number does not return failure, return true.
  return parse_ipv4_number(last).has_value();
}

// https://url.spec.whatwg.org/#concept-ipv4-parser
std::expected<std::uint32_t, Error> parse_ipv4(std::string_view input) {
  // 2. A trailing empty part is dropped when it is not the only one.
  if (!input.empty() && input.back() == '.' && input.size() > 1) input.remove_suffix(1);
  std::array<std::uint64_t, 4> numbers{};
  std::size_t count = 0;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = input.find('.', start);
    const std::string_view part =
        input.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    // 3. If parts's size is greater than 4, IPv4-too-many-parts validation error, return failure.
    if (count == 4) return std::unexpected(Error::Ipv4TooManyParts);
    const auto number = parse_ipv4_number(part);
    if (!number) return std::unexpected(Error::Ipv4NonNumericPart);
    numbers[count++] = number->value;
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  // 7. If any but the last item in numbers is greater than 255, return failure.
  for (std::size_t i = 0; i + 1 < count; ++i) {
    if (numbers[i] > 255) return std::unexpected(Error::Ipv4OutOfRangePart);
  }
  // 8. If the last item in numbers is greater than or equal to 256^(5 − numbers's size),
  // return failure.
  const std::uint64_t limit = std::uint64_t{1} << (8U * (5U - count));
  if (numbers[count - 1] >= limit) return std::unexpected(Error::Ipv4OutOfRangePart);
  std::uint64_t ipv4 = numbers[count - 1];
  for (std::size_t i = 0; i + 1 < count; ++i) ipv4 += numbers[i] << (8U * (3U - i));
  return static_cast<std::uint32_t>(ipv4);
}

// https://url.spec.whatwg.org/#concept-ipv6-parser
std::expected<Ipv6Address, Error> parse_ipv6(std::string_view input) {
  Ipv6Address address{};
  std::size_t piece_index = 0;
  std::optional<std::size_t> compress;
  std::size_t pointer = 0;
  const auto at = [&](std::size_t i) -> int {
    return i < input.size() ? static_cast<unsigned char>(input[i]) : -1;  // -1 is EOF
  };
  // 5. If c is U+003A (:):
  if (at(pointer) == ':') {
    if (at(pointer + 1) != ':') return std::unexpected(Error::Ipv6InvalidCompression);
    pointer += 2;
    ++piece_index;
    compress = piece_index;
  }
  // 6. While c is not the EOF code point:
  while (at(pointer) != -1) {
    if (piece_index == 8) return std::unexpected(Error::Ipv6TooManyPieces);
    if (at(pointer) == ':') {
      if (compress) return std::unexpected(Error::Ipv6MultipleCompression);
      ++pointer;
      ++piece_index;
      compress = piece_index;
      continue;
    }
    unsigned value = 0;
    std::size_t length = 0;
    while (length < 4 && at(pointer) != -1 && is_ascii_hex_digit(static_cast<char>(at(pointer)))) {
      value = value * 0x10 + static_cast<unsigned>(hex_value(static_cast<char>(at(pointer))));
      ++pointer;
      ++length;
    }
    if (at(pointer) == '.') {
      if (length == 0) return std::unexpected(Error::Ipv4InIpv6InvalidCodePoint);
      pointer -= length;
      if (piece_index > 6) return std::unexpected(Error::Ipv4InIpv6TooManyPieces);
      unsigned numbers_seen = 0;
      while (at(pointer) != -1) {
        std::optional<unsigned> ipv4_piece;
        if (numbers_seen > 0) {
          if (at(pointer) == '.' && numbers_seen < 4) {
            ++pointer;
          } else {
            return std::unexpected(Error::Ipv4InIpv6InvalidCodePoint);
          }
        }
        if (at(pointer) == -1 || !is_ascii_digit(static_cast<char>(at(pointer)))) {
          return std::unexpected(Error::Ipv4InIpv6InvalidCodePoint);
        }
        while (at(pointer) != -1 && is_ascii_digit(static_cast<char>(at(pointer)))) {
          const auto number = static_cast<unsigned>(at(pointer) - '0');
          if (!ipv4_piece) {
            ipv4_piece = number;
          } else if (*ipv4_piece == 0) {
            return std::unexpected(Error::Ipv4InIpv6InvalidCodePoint);
          } else {
            ipv4_piece = *ipv4_piece * 10 + number;
          }
          if (*ipv4_piece > 255) return std::unexpected(Error::Ipv4InIpv6OutOfRangePart);
          ++pointer;
        }
        address[piece_index] =
            static_cast<std::uint16_t>(address[piece_index] * 0x100 + *ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece_index;
      }
      if (numbers_seen != 4) return std::unexpected(Error::Ipv4InIpv6TooFewParts);
      break;
    }
    if (at(pointer) == ':') {
      ++pointer;
      if (at(pointer) == -1) return std::unexpected(Error::Ipv6InvalidCodePoint);
    } else if (at(pointer) != -1) {
      return std::unexpected(Error::Ipv6InvalidCodePoint);
    }
    address[piece_index] = static_cast<std::uint16_t>(value);
    ++piece_index;
  }
  // 7. If compress is non-null: move the pieces after it to the end.
  if (compress) {
    std::size_t swaps = piece_index - *compress;
    piece_index = 7;
    while (piece_index != 0 && swaps > 0) {
      std::swap(address[piece_index], address[*compress + swaps - 1]);
      --piece_index;
      --swaps;
    }
  } else if (piece_index != 8) {
    return std::unexpected(Error::Ipv6TooFewPieces);
  }
  return address;
}

// https://url.spec.whatwg.org/#concept-ipv4-serializer
void serialize_ipv4(std::uint32_t address, std::string& out) {
  for (int shift = 24; shift >= 0; shift -= 8) {
    const unsigned n = (address >> static_cast<unsigned>(shift)) & 0xFFU;
    if (n >= 100) out.push_back(static_cast<char>('0' + n / 100));
    if (n >= 10) out.push_back(static_cast<char>('0' + (n / 10) % 10));
    out.push_back(static_cast<char>('0' + n % 10));
    if (shift != 0) out.push_back('.');
  }
}

// https://url.spec.whatwg.org/#concept-ipv6-serializer
void serialize_ipv6(const Ipv6Address& address, std::string& out) {
  // 2. compress: the first longest run of two or more 0 pieces.
  std::optional<std::size_t> compress;
  std::size_t best = 1;
  for (std::size_t i = 0; i < 8;) {
    if (address[i] != 0) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < 8 && address[end] == 0) ++end;
    if (end - i > best) {
      best = end - i;
      compress = i;
    }
    i = end;
  }
  bool ignore0 = false;
  for (std::size_t piece_index = 0; piece_index < 8; ++piece_index) {
    if (ignore0 && address[piece_index] == 0) continue;
    ignore0 = false;
    if (compress == piece_index) {
      out.append(piece_index == 0 ? "::" : ":");
      ignore0 = true;
      continue;
    }
    constexpr char kLowerHex[] = "0123456789abcdef";
    const unsigned piece = address[piece_index];
    bool started = false;
    for (int shift = 12; shift >= 0; shift -= 4) {
      const unsigned digit = (piece >> static_cast<unsigned>(shift)) & 0xFU;
      if (digit != 0 || started || shift == 0) {
        out.push_back(kLowerHex[digit]);
        started = true;
      }
    }
    if (piece_index != 7) out.push_back(':');
  }
}

// https://url.spec.whatwg.org/#concept-host-parser
std::expected<HostKind, Error> parse_host(std::string_view input, IsOpaque is_opaque,
                                          std::string& out) {
  // 1. If input starts with U+005B ([), then:
  if (!input.empty() && input.front() == '[') {
    if (input.size() < 2 || input.back() != ']') return std::unexpected(Error::Ipv6Unclosed);
    const auto address = parse_ipv6(input.substr(1, input.size() - 2));
    if (!address) return std::unexpected(address.error());
    out.push_back('[');
    serialize_ipv6(*address, out);
    out.push_back(']');
    return HostKind::Ipv6;
  }
  // 2. If isOpaque is true, then return the result of opaque-host parsing input.
  if (is_opaque == IsOpaque::Yes) return parse_opaque_host(input, out);
  // 4-6. Let domain be the UTF-8 decode without BOM of the percent-decoding of input, and
  // asciiDomain the result of running the domain parser with domain and false.
  const std::size_t start = out.size();
  const auto fast = append_ascii_domain(input, out);
  if (!fast) return std::unexpected(fast.error());
  if (*fast == AsciiDomain::NeedsDecoding) {
    const std::string decoded = percent_decode(input);
    const bool ascii = std::none_of(decoded.begin(), decoded.end(),
                                    [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
    if (ascii) {
      const auto done = append_ascii_domain(decoded, out);
      if (!done) return std::unexpected(done.error());
      // Decoded, a "%" is just a forbidden domain code point.
      if (*done == AsciiDomain::NeedsDecoding) {
        return std::unexpected(Error::DomainInvalidCodePoint);
      }
    } else {
      const auto done = append_unicode_domain(utf8_decode_without_bom(decoded), out);
      if (!done) return std::unexpected(done.error());
    }
  }
  // 7. If asciiDomain ends in a number, then return the result of IPv4 parsing asciiDomain.
  const std::string_view ascii_domain = std::string_view(out).substr(start);
  if (ends_in_a_number(ascii_domain)) {
    const auto ipv4 = parse_ipv4(ascii_domain);
    if (!ipv4) return std::unexpected(ipv4.error());
    out.resize(start);
    serialize_ipv4(*ipv4, out);
    return HostKind::Ipv4;
  }
  return HostKind::Domain;
}

}  // namespace velmaris::url::detail
