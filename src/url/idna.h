// The one platform-specific piece of the parser: UTS #46 ToASCII. Each platform supplies it
// (idna_linux.cpp with ICU, idna_windows.cpp with IdnToAscii); nothing else in src/url knows
// which one is built.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace velmaris::url::detail {

struct IdnaError {};

// https://url.spec.whatwg.org/#concept-domain-to-ascii with beStrict false: UTS #46 ToASCII
// with CheckHyphens=false, CheckBidi=true, CheckJoiners=true, UseSTD3ASCIIRules=false,
// Transitional_Processing=false, VerifyDnsLength=false.
// `domain` is well-formed UTF-8. The parser calls this only for domains that are not ASCII or
// that have a label starting with "xn--" (those need their Punycode checked); every other
// domain's ToASCII is just its ASCII lowercase.
[[nodiscard]] std::expected<std::string, IdnaError> domain_to_ascii_uts46(std::string_view domain);

}  // namespace velmaris::url::detail
