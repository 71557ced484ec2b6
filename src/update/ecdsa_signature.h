// An ECDSA P-256 signature as openssl writes it (DER, RFC 3279 section 2.2.3:
// SEQUENCE { INTEGER r, INTEGER s }) turned into the fixed 64 bytes r || s that CNG's
// BCryptVerifySignature takes for an ECDSA key
// (https://learn.microsoft.com/windows/win32/api/bcrypt/nf-bcrypt-bcryptverifysignature).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

namespace velmaris::update {

using RawP256Signature = std::array<std::uint8_t, 64>;

// Strict DER only: minimal lengths, positive minimal integers that fit 32 bytes, nothing after
// the sequence. One spelling per signature, so that no reader finds another in the same bytes.
[[nodiscard]] std::optional<RawP256Signature> raw_p256_signature(std::span<const std::uint8_t> der);

}  // namespace velmaris::update
