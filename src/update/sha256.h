// SHA-256 of a stream of bytes, fed in pieces as a download arrives. Windows hashes with CNG.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>

#include "base/error.h"

namespace velmaris::update {

using Sha256Digest = std::array<std::uint8_t, 32>;

class Sha256 {
 public:
  [[nodiscard]] static Result<Sha256> create();
  Sha256(Sha256&&) noexcept;
  Sha256& operator=(Sha256&&) noexcept;
  ~Sha256();

  [[nodiscard]] Status add(std::span<const std::uint8_t> bytes);
  // The digest of everything added; the object is spent afterwards.
  [[nodiscard]] Result<Sha256Digest> finish();

 private:
  struct State;
  explicit Sha256(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace velmaris::update
