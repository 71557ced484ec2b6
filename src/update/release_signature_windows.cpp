/*
 * Checks a signature against several keys, succeeding at the first that fits. The DER signature is
 * turned into raw form and the bytes are hashed once; then each key is wrapped in CNG's blob
 * layout, imported and tried against the same digest. A failure before the loop ends the check
 * with its own error, while a key that cannot be imported or does not fit just leads to the next.
 */
#include <cstring>
#include <string>
#include <vector>

#include "update/cng_handles_windows.h"
#include "update/ecdsa_signature.h"
#include "update/release_signature.h"
#include "update/sha256.h"

namespace velmaris::update {
namespace {

// BCRYPT_ECCPUBLIC_BLOB: the header, then X and Y
// (https://learn.microsoft.com/windows/win32/api/bcrypt/ns-bcrypt-bcrypt_ecckey_blob).
std::vector<std::uint8_t> public_key_blob(const P256PublicKey& key) {
  BCRYPT_ECCKEY_BLOB header{};
  header.dwMagic = BCRYPT_ECDSA_PUBLIC_P256_MAGIC;
  // Bytes in one coordinate, not in the whole key. The 8-byte header and 64 bytes of key make a
  // blob of 72.
  header.cbKey = 32;
  std::vector<std::uint8_t> blob(sizeof header + key.size());
  std::memcpy(blob.data(), &header, sizeof header);
  std::memcpy(blob.data() + sizeof header, key.data(), key.size());
  return blob;
}

}  // namespace

Status verify_release_signature(std::span<const std::uint8_t> bytes,
                                std::span<const std::uint8_t> der_signature,
                                std::span<const P256PublicKey> keys) {
  // CNG wants the signature as r and s at fixed width, 32 bytes each, not in DER.
  auto raw = raw_p256_signature(der_signature);
  if (!raw) return fail("the signature is not a DER-encoded ECDSA P-256 signature");
  auto hasher = Sha256::create();
  if (!hasher) return std::unexpected(hasher.error());
  if (auto added = hasher->add(bytes); !added) return added;
  auto digest = hasher->finish();
  if (!digest) return std::unexpected(digest.error());

  BCRYPT_ALG_HANDLE opened = nullptr;
  if (const auto status =
          BCryptOpenAlgorithmProvider(&opened, BCRYPT_ECDSA_P256_ALGORITHM, nullptr, 0);
      !succeeded(status)) {
    return fail(
        "BCryptOpenAlgorithmProvider(ECDSA_P256) failed with NTSTATUS " + std::to_string(status),
        static_cast<int>(status));
  }
  // Declared outside the loop, so the provider outlives the keys imported through it.
  const UniqueAlgorithm algorithm(opened);
  for (const auto& key : keys) {
    auto blob = public_key_blob(key);
    BCRYPT_KEY_HANDLE imported = nullptr;
    if (!succeeded(BCryptImportKeyPair(algorithm.get(), nullptr, BCRYPT_ECCPUBLIC_BLOB, &imported,
                                       blob.data(), static_cast<ULONG>(blob.size()), 0))) {
      // A key that is no point on the curve verifies nothing; the others may.
      continue;
    }
    const UniqueCngKey public_key(imported);
    // ECDSA takes no padding information: the hash is signed as it is
    // (https://learn.microsoft.com/windows/win32/api/bcrypt/nf-bcrypt-bcryptverifysignature).
    // STATUS_INVALID_SIGNATURE says the signature is not this key's.
    if (succeeded(BCryptVerifySignature(public_key.get(), nullptr, digest->data(),
                                        static_cast<ULONG>(digest->size()), raw->data(),
                                        static_cast<ULONG>(raw->size()), 0))) {
      return {};
    }
  }
  // An empty `keys` ends here too, so having no keys means refusal.
  return fail("the signature is not by a release key");
}

}  // namespace velmaris::update
