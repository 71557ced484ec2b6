// What the updater does after a setup download ended, as a pure function: keep the file, resume
// it, start over, or drop it; and how long to wait before the next try.
#pragma once

#include <chrono>
#include <cstdint>

namespace velmaris::update {

enum class TransferStep {
  keep,        // the size is reached; the digest decides the rest
  resume,      // ask for the bytes from `have` on
  start_over,  // the partial file cannot be trusted to continue: remove it, fetch from 0
  drop,        // the setup is bad; remove it and wait for the next check
};

struct TransferState {
  std::uint64_t have = 0;       // bytes in the partial file
  std::uint64_t expected = 0;   // the feed's size
  bool digest_matches = false;  // meaningful when have == expected
  bool server_resumed = true;   // whether the last range request was answered with 206
};

[[nodiscard]] TransferStep next_transfer_step(const TransferState& state);

// After the n-th broken transfer in a row (n from 1): 1, 2, 4 … minutes, at most 6 hours (the
// period of the checks, which start afresh anyway).
[[nodiscard]] std::chrono::minutes retry_delay(unsigned broken_in_a_row);

}  // namespace velmaris::update
