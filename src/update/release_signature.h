// Verifies the release feed's detached signature: ECDSA P-256 with SHA-256 over the feed's exact
// bytes, by any one of the program's release keys. Windows verifies with the system's CNG.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "base/error.h"

namespace velmaris::update {

// A P-256 public key as its two coordinates, X then Y, 32 bytes each, big-endian: the uncompressed
// point without its leading 0x04.
using P256PublicKey = std::array<std::uint8_t, 64>;

// Succeeds when `der_signature` (as `openssl dgst -sha256 -sign` writes it) is a signature of
// `bytes` by one of `keys`; the error says why not.
[[nodiscard]] Status verify_release_signature(std::span<const std::uint8_t> bytes,
                                              std::span<const std::uint8_t> der_signature,
                                              std::span<const P256PublicKey> keys);

}  // namespace velmaris::update
