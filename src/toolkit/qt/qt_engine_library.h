// Loading the web engine's half of the Qt backend (qt_engine.h).
#pragma once

#include <memory>
#include <string>

#include "base/error.h"
#include "toolkit/bridge.h"
#include "toolkit/qt/qt_engine.h"

namespace velmaris::toolkit::qt {

// Loads the engine library from the folder of the library (or program) this code is part of,
// never through the loader's search path, and makes the engine. The library stays loaded until
// the process ends: Qt keeps its types registered, and Chromium its threads, until then.
[[nodiscard]] Result<std::unique_ptr<QtEngine>> load_engine(const std::string& identifier,
                                                            const PageBridge& bridge);

}  // namespace velmaris::toolkit::qt
