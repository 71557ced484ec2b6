// A worker thread with a stack size of our choosing, which std::thread cannot give.
#pragma once

#include <cstddef>
#include <functional>

#include "base/error.h"

namespace velmaris::app {

// Runs `work` on a new thread whose stack is `stack_bytes` and waits until it has ended.
// Fails, with the system's description of the cause, only when the thread cannot be created;
// `work` has not run then.
[[nodiscard]] Status run_on_thread_with_stack(std::size_t stack_bytes, std::function<void()> work);

}  // namespace velmaris::app
