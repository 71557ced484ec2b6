// Closing a running copy of the program before the setup replaces or removes its files.
#pragma once

#include <chrono>
#include <string_view>

#include "base/error.h"

namespace velmaris::setup {

enum class CloseOutcome {
  NotRunning,    // no copy was running
  Closed,        // a copy was running and has ended
  StillRunning,  // a copy was asked to close and still runs at the deadline
};

// Finds the running copy of the program `identifier` names by its hand-off window, sends that
// window WM_CLOSE (the copy then closes its main window, as its user would) and waits for the
// copy's process to end, until `timeout` has passed. The copy is never forced to end: it may
// be writing a download. An error when the copy cannot be asked at all.
[[nodiscard]] Result<CloseOutcome> close_running_copy(std::string_view identifier,
                                                      std::chrono::milliseconds timeout);

}  // namespace velmaris::setup
