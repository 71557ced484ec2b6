// The host parser and serializer: https://url.spec.whatwg.org/#hosts-(domains-and-ip-addresses)
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "url/error.h"
#include "url/url.h"

namespace velmaris::url::detail {

struct Ipv4Number {
  std::uint64_t value;  // saturated: anything above 2^32 reads as 2^32
  bool validation_error;
};

// https://url.spec.whatwg.org/#ipv4-number-parser
[[nodiscard]] std::optional<Ipv4Number> parse_ipv4_number(std::string_view input);

// https://url.spec.whatwg.org/#ends-in-a-number-checker
[[nodiscard]] bool ends_in_a_number(std::string_view input);

// https://url.spec.whatwg.org/#concept-ipv4-parser
[[nodiscard]] std::expected<std::uint32_t, Error> parse_ipv4(std::string_view input);

using Ipv6Address = std::array<std::uint16_t, 8>;

// https://url.spec.whatwg.org/#concept-ipv6-parser
[[nodiscard]] std::expected<Ipv6Address, Error> parse_ipv6(std::string_view input);

// https://url.spec.whatwg.org/#concept-ipv4-serializer
void serialize_ipv4(std::uint32_t address, std::string& out);

// https://url.spec.whatwg.org/#concept-ipv6-serializer (without the brackets)
void serialize_ipv6(const Ipv6Address& address, std::string& out);

enum class IsOpaque : bool { No, Yes };

// https://url.spec.whatwg.org/#concept-host-parser: appends the serialized host to `out` and
// says what kind it is. On failure `out` may hold a partial host; the caller discards it.
[[nodiscard]] std::expected<HostKind, Error> parse_host(std::string_view input, IsOpaque is_opaque,
                                                        std::string& out);

}  // namespace velmaris::url::detail
