// What the objects of one environment share: the test's knobs, the transcript and the UI
// thread's task queue.
#pragma once

#include <memory>

#include "knobs.h"
#include "task_queue.h"
#include "transcript.h"

namespace velmaris::standin {

struct Runtime {
  Knobs knobs;
  Transcript transcript;
  std::unique_ptr<TaskQueue> tasks;
};

using RuntimePtr = std::shared_ptr<Runtime>;

// What the methods of a closed web view fail with. NOTE: the reference says only that they
// fail; this is HRESULT_FROM_WIN32(ERROR_INVALID_STATE).
inline constexpr HRESULT kClosedResult = static_cast<HRESULT>(0x8007139Fu);

// Every method the stand-in does not implement answers E_NOTIMPL and leaves a line saying so,
// {"call":<method>,"result":"E_NOTIMPL"}, so a test sees when the host starts to need one.
[[nodiscard]] HRESULT not_implemented(const char* method);

}  // namespace velmaris::standin
