#include "toolkit/qt/qt_remote_debugging.h"

#include <QByteArray>
#include <QtGlobal>

#include "toolkit/engine_switches.h"

namespace velmaris::toolkit::qt {

Status forbid_remote_debugging() {
  qunsetenv("QTWEBENGINE_REMOTE_DEBUGGING");
  const QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
  if (flags.isEmpty()) return {};
  auto kept = without_remote_debugging(flags.toStdString(), SwitchSyntax::qt);
  if (!kept) return fail("QTWEBENGINE_CHROMIUM_FLAGS holds " + kept.error().message);
  qputenv("QTWEBENGINE_CHROMIUM_FLAGS", QByteArray::fromStdString(*kept));
  return {};
}

}  // namespace velmaris::toolkit::qt
