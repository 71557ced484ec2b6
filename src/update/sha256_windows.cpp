/*
 * Hashes a stream through CNG behind the state pointer that the header declares. create() opens
 * the provider and then the hash object, add() may be called any number of times, and finish()
 * takes the digest out and ends the hash object's use. A CNG call that fails has its NTSTATUS
 * returned both in the message and as the error's code.
 */
#include <string>

#include "update/cng_handles_windows.h"
#include "update/sha256.h"

namespace velmaris::update {

// The hash is declared last so that it is destroyed before the provider it was made from.
struct Sha256::State {
  UniqueAlgorithm algorithm;
  UniqueHash hash;
};

Sha256::Sha256(std::unique_ptr<State> state) : state_(std::move(state)) {}
// Defaulted here and not in the header, since deleting a State needs its full definition. A
// moved-from object has no state, so add() and finish() must not be called on it.
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;
Sha256::~Sha256() = default;

namespace {

std::unexpected<Error> cng_failure(std::string_view what, NTSTATUS status) {
  return fail(std::string(what) + " failed with NTSTATUS " + std::to_string(status),
              static_cast<int>(status));
}

}  // namespace

// https://learn.microsoft.com/windows/win32/seccng/creating-a-hash-with-cng
Result<Sha256> Sha256::create() {
  auto state = std::make_unique<State>();
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  if (const auto status =
          BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0);
      !succeeded(status)) {
    return cng_failure("BCryptOpenAlgorithmProvider(SHA256)", status);
  }
  state->algorithm.reset(algorithm);
  // With no buffer of ours, CNG keeps the hash object's memory itself (Windows 7 and later):
  // https://learn.microsoft.com/windows/win32/api/bcrypt/nf-bcrypt-bcryptcreatehash
  BCRYPT_HASH_HANDLE hash = nullptr;
  if (const auto status = BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0);
      !succeeded(status)) {
    return cng_failure("BCryptCreateHash", status);
  }
  state->hash.reset(hash);
  return Sha256(std::move(state));
}

Status Sha256::add(std::span<const std::uint8_t> bytes) {
  // BCryptHashData takes a ULONG count: large inputs go in pieces.
  constexpr std::size_t kPiece = 1u << 30;
  // An input of 2.5 GiB goes in as 1, 1 and 0.5 GiB; an empty one makes no call and succeeds.
  while (!bytes.empty()) {
    const auto piece = bytes.first(std::min(bytes.size(), kPiece));
    if (const auto status = BCryptHashData(state_->hash.get(), const_cast<PUCHAR>(piece.data()),
                                           static_cast<ULONG>(piece.size()), 0);
        !succeeded(status)) {
      return cng_failure("BCryptHashData", status);
    }
    bytes = bytes.subspan(piece.size());
  }
  return {};
}

Result<Sha256Digest> Sha256::finish() {
  Sha256Digest digest{};
  if (const auto status =
          BCryptFinishHash(state_->hash.get(), digest.data(), static_cast<ULONG>(digest.size()), 0);
      !succeeded(status)) {
    return cng_failure("BCryptFinishHash", status);
  }
  return digest;
}

}  // namespace velmaris::update
