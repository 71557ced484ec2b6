#include "update/transfer_plan.h"

#include <algorithm>

namespace velmaris::update {

TransferStep next_transfer_step(const TransferState& state) {
  // The download stops at the feed's size, so more bytes than that mean the file is not ours
  // alone: it is not continued.
  if (state.have > state.expected) return TransferStep::start_over;
  if (state.have == state.expected) {
    // A whole file with another digest is a bad setup, not a broken transfer: fetching it again
    // would fetch the same bytes.
    return state.digest_matches ? TransferStep::keep : TransferStep::drop;
  }
  // A server that answers a range with the whole file (200) restarts the count.
  if (!state.server_resumed) return TransferStep::start_over;
  return TransferStep::resume;
}

std::chrono::minutes retry_delay(unsigned broken_in_a_row) {
  constexpr std::chrono::minutes cap{6 * 60};
  const unsigned doublings = std::min(broken_in_a_row == 0 ? 0u : broken_in_a_row - 1, 9u);
  return std::min(std::chrono::minutes(1u << doublings), cap);
}

}  // namespace velmaris::update
