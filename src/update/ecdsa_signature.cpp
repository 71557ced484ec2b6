#include "update/ecdsa_signature.h"

#include <algorithm>

namespace velmaris::update {
namespace {

constexpr std::uint8_t kSequence = 0x30;
constexpr std::uint8_t kInteger = 0x02;
constexpr std::size_t kScalarBytes = 32;

// Reads one INTEGER at `der` into the 32 bytes at `out`; the rest of the input follows.
std::optional<std::span<const std::uint8_t>> read_scalar(std::span<const std::uint8_t> der,
                                                         std::uint8_t* out) {
  // Short-form lengths only: an integer of at most 33 bytes never needs the long form.
  if (der.size() < 2 || der[0] != kInteger || der[1] >= 0x80) return std::nullopt;
  const std::size_t length = der[1];
  if (length == 0 || der.size() < 2 + length) return std::nullopt;
  auto value = der.subspan(2, length);
  if (value[0] & 0x80) return std::nullopt;  // negative
  if (value[0] == 0) {
    // A leading zero only where the next byte would read as negative.
    if (value.size() == 1 || !(value[1] & 0x80)) return std::nullopt;
    value = value.subspan(1);
  }
  if (value.size() > kScalarBytes) return std::nullopt;
  std::fill(out, out + kScalarBytes - value.size(), std::uint8_t{0});
  std::copy(value.begin(), value.end(), out + kScalarBytes - value.size());
  return der.subspan(2 + length);
}

}  // namespace

std::optional<RawP256Signature> raw_p256_signature(std::span<const std::uint8_t> der) {
  // At most 2 + 2 * (2 + 33) = 72 bytes, so the sequence's length is in short form too.
  if (der.size() < 2 || der[0] != kSequence || der[1] >= 0x80) return std::nullopt;
  if (der.size() != 2u + der[1]) return std::nullopt;
  RawP256Signature raw{};
  auto rest = read_scalar(der.subspan(2), raw.data());
  if (!rest) return std::nullopt;
  rest = read_scalar(*rest, raw.data() + kScalarBytes);
  if (!rest || !rest->empty()) return std::nullopt;
  // Zero is never a valid r or s.
  const auto zero = [](auto first, auto last) {
    return std::all_of(first, last, [](std::uint8_t b) { return b == 0; });
  };
  if (zero(raw.begin(), raw.begin() + kScalarBytes) ||
      zero(raw.begin() + kScalarBytes, raw.end())) {
    return std::nullopt;
  }
  return raw;
}

}  // namespace velmaris::update
