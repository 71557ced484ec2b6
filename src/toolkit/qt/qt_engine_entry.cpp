// The engine library's one exported function (qt_engine.h), which the backend looks up by name.
#include <string>
#include <type_traits>

#include "toolkit/qt/qt_engine.h"
#include "toolkit/qt/qt_web_engine.h"

extern "C" [[gnu::visibility("default")]] velmaris::toolkit::qt::QtEngine*
velmaris_create_qt_engine(const std::string& identifier,
                          const velmaris::toolkit::PageBridge& bridge) {
  return velmaris::toolkit::qt::create_web_engine(identifier, bridge).release();
}

static_assert(
    std::is_same_v<decltype(&velmaris_create_qt_engine), velmaris::toolkit::qt::QtEngineEntry>);
