// The one platform-specific piece of the parser: UTS #46 ToASCII. Each platform supplies it
// (idna_linux.cpp with ICU, idna_windows.cpp with IdnToAscii); nothing else in src/url knows
// which one is built.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace velmaris::url::detail {

struct IdnaError {};

// "domain parser ToASCII" of https://url.spec.whatwg.org/#concept-domain-to-ascii with beStrict
// false: UTS #46 ToASCII with CheckHyphens=false, CheckBidi=true, CheckJoiners=true,
// UseSTD3ASCIIRules=false, Transitional_Processing=false, VerifyDnsLength=false and
// IgnoreInvalidPunycode=false.
// `domain` is well-formed UTF-8 and not an ASCII string: the domain parser only lowercases an
// ASCII domain, whatever ToASCII would answer for it (host.cpp).
[[nodiscard]] std::expected<std::string, IdnaError> domain_to_ascii_uts46(std::string_view domain);

}  // namespace velmaris::url::detail
