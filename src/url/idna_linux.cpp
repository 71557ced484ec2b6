// UTS #46 ToASCII through ICU: https://unicode-org.github.io/icu/userguide/transforms/idna.html
#include <unicode/uidna.h>

#include <cstdint>
#include <limits>
#include <memory>

#include "url/idna.h"

namespace velmaris::url::detail {

namespace {

struct UidnaCloser {
  void operator()(UIDNA* idna) const { uidna_close(idna); }
};

// Errors that only CheckHyphens=true or VerifyDnsLength=true would report; the Standard sets
// both to false, but ICU reports these regardless of its options.
constexpr std::uint32_t kIgnoredErrors =
    UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG | UIDNA_ERROR_DOMAIN_NAME_TOO_LONG |
    UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;

}  // namespace

std::expected<std::string, IdnaError> domain_to_ascii_uts46(std::string_view domain) {
  if (domain.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max() / 4)) {
    return std::unexpected(IdnaError{});
  }
  UErrorCode status = U_ZERO_ERROR;
  // Nontransitional processing, CheckBidi and CheckJoiners; no STD3 rules. A UIDNA is cheap to
  // open and holds no state between calls, so each call has its own.
  const std::unique_ptr<UIDNA, UidnaCloser> idna(uidna_openUTS46(
      UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII, &status));
  if (U_FAILURE(status)) return std::unexpected(IdnaError{});

  std::string out(domain.size() * 2 + 16, '\0');
  UIDNAInfo info = UIDNA_INFO_INITIALIZER;
  auto length =
      uidna_nameToASCII_UTF8(idna.get(), domain.data(), static_cast<std::int32_t>(domain.size()),
                             out.data(), static_cast<std::int32_t>(out.size()), &info, &status);
  if (status == U_BUFFER_OVERFLOW_ERROR) {
    status = U_ZERO_ERROR;
    info = UIDNA_INFO_INITIALIZER;
    out.assign(static_cast<std::size_t>(length), '\0');
    length =
        uidna_nameToASCII_UTF8(idna.get(), domain.data(), static_cast<std::int32_t>(domain.size()),
                               out.data(), static_cast<std::int32_t>(out.size()), &info, &status);
  }
  if (U_FAILURE(status)) return std::unexpected(IdnaError{});
  if ((info.errors & ~kIgnoredErrors) != 0) return std::unexpected(IdnaError{});
  out.resize(static_cast<std::size_t>(length));
  return out;
}

}  // namespace velmaris::url::detail
