// The engine's half of the Qt backend: the profile of the run, made with the first window, and
// every window's web view on it.
#pragma once

#include <memory>
#include <string>

#include "toolkit/bridge.h"
#include "toolkit/qt/qt_engine.h"

namespace velmaris::toolkit::qt {

[[nodiscard]] std::unique_ptr<QtEngine> create_web_engine(std::string identifier,
                                                          PageBridge bridge);

}  // namespace velmaris::toolkit::qt
