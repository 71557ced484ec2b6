// Owners of CNG handles: each algorithm provider, key and hash object is released exactly once.
#pragma once

#include <windows.h>
// After windows.h, which it builds on.
#include <bcrypt.h>

#include <memory>
#include <type_traits>

namespace velmaris::update {

struct AlgorithmCloser {
  void operator()(BCRYPT_ALG_HANDLE handle) const { BCryptCloseAlgorithmProvider(handle, 0); }
};
using UniqueAlgorithm = std::unique_ptr<std::remove_pointer_t<BCRYPT_ALG_HANDLE>, AlgorithmCloser>;

struct KeyDestroyer {
  void operator()(BCRYPT_KEY_HANDLE handle) const { BCryptDestroyKey(handle); }
};
using UniqueCngKey = std::unique_ptr<std::remove_pointer_t<BCRYPT_KEY_HANDLE>, KeyDestroyer>;

struct HashDestroyer {
  void operator()(BCRYPT_HASH_HANDLE handle) const { BCryptDestroyHash(handle); }
};
using UniqueHash = std::unique_ptr<std::remove_pointer_t<BCRYPT_HASH_HANDLE>, HashDestroyer>;

// NTSTATUS values are non-negative on success
// (https://learn.microsoft.com/windows-hardware/drivers/kernel/using-ntstatus-values).
[[nodiscard]] inline bool succeeded(NTSTATUS status) { return status >= 0; }

}  // namespace velmaris::update
