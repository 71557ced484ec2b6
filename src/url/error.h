// Failure reasons of the parser, named after the Standard's validation errors
// (https://url.spec.whatwg.org/#validation-error) that end parsing.
#pragma once

#include <cstdint>
#include <string_view>

namespace velmaris::url::detail {

enum class Error : std::uint8_t {
  MissingSchemeNonRelativeUrl,
  HostMissing,
  PortOutOfRange,
  PortInvalid,
  HostInvalidCodePoint,
  DomainToAscii,
  DomainInvalidCodePoint,
  Ipv4TooManyParts,
  Ipv4NonNumericPart,
  Ipv4OutOfRangePart,
  Ipv6Unclosed,
  Ipv6InvalidCompression,
  Ipv6TooManyPieces,
  Ipv6MultipleCompression,
  Ipv6InvalidCodePoint,
  Ipv6TooFewPieces,
  Ipv4InIpv6TooManyPieces,
  Ipv4InIpv6InvalidCodePoint,
  Ipv4InIpv6OutOfRangePart,
  Ipv4InIpv6TooFewParts,
  // NOTE: not in the Standard; offsets are 32-bit, so absurdly long inputs are refused.
  InputTooLong,
};

constexpr std::string_view to_reason(Error error) {
  switch (error) {
    case Error::MissingSchemeNonRelativeUrl:
      return "missing-scheme-non-relative-URL";
    case Error::HostMissing:
      return "host-missing";
    case Error::PortOutOfRange:
      return "port-out-of-range";
    case Error::PortInvalid:
      return "port-invalid";
    case Error::HostInvalidCodePoint:
      return "host-invalid-code-point";
    case Error::DomainToAscii:
      return "domain-to-ASCII";
    case Error::DomainInvalidCodePoint:
      return "domain-invalid-code-point";
    case Error::Ipv4TooManyParts:
      return "IPv4-too-many-parts";
    case Error::Ipv4NonNumericPart:
      return "IPv4-non-numeric-part";
    case Error::Ipv4OutOfRangePart:
      return "IPv4-out-of-range-part";
    case Error::Ipv6Unclosed:
      return "IPv6-unclosed";
    case Error::Ipv6InvalidCompression:
      return "IPv6-invalid-compression";
    case Error::Ipv6TooManyPieces:
      return "IPv6-too-many-pieces";
    case Error::Ipv6MultipleCompression:
      return "IPv6-multiple-compression";
    case Error::Ipv6InvalidCodePoint:
      return "IPv6-invalid-code-point";
    case Error::Ipv6TooFewPieces:
      return "IPv6-too-few-pieces";
    case Error::Ipv4InIpv6TooManyPieces:
      return "IPv4-in-IPv6-too-many-pieces";
    case Error::Ipv4InIpv6InvalidCodePoint:
      return "IPv4-in-IPv6-invalid-code-point";
    case Error::Ipv4InIpv6OutOfRangePart:
      return "IPv4-in-IPv6-out-of-range-part";
    case Error::Ipv4InIpv6TooFewParts:
      return "IPv4-in-IPv6-too-few-parts";
    case Error::InputTooLong:
      return "input-too-long";
  }
  return "invalid-URL";
}

}  // namespace velmaris::url::detail
