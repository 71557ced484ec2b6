// The engine's remote-debugging switches, taken out of the environment before the engine reads
// it.
#pragma once

#include "base/error.h"

namespace velmaris::toolkit::qt {

// Takes the engine's remote-debugging switches out of the environment (QTWEBENGINE_CHROMIUM_FLAGS
// and QTWEBENGINE_REMOTE_DEBUGGING), so that a shipped program cannot be inspected from
// outside; an error when one cannot be taken out, and the engine must not start. Effective only
// before the engine has started.
[[nodiscard]] Status forbid_remote_debugging();

}  // namespace velmaris::toolkit::qt
