// What the stand-in D-Bus services of the end-to-end tests share: the record of the calls they
// get, one JSON line per call, and owning their name on the bus they are given.
#pragma once

#include <QCoreApplication>
#include <QDBusConnection>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <cstdio>

namespace velmaris::test {

inline void append_call(const QString& record, const QJsonObject& call) {
  QFile file(record);
  if (!file.open(QIODevice::Append)) return;
  file.write(QJsonDocument(call).toJson(QJsonDocument::Compact) + "\n");
}

// Exports `object` at `path` on `bus`, owns `service`, prints "ready" and runs until the
// process is ended; 1 with a line on stderr when the bus or the name cannot be had.
inline int serve_on_bus(QDBusConnection bus, QObject& object, const QString& path,
                        const QString& service, QDBusConnection::RegisterOptions exported) {
  if (!bus.isConnected() || !bus.registerObject(path, &object, exported) ||
      !bus.registerService(service)) {
    std::fprintf(stderr, "cannot own %s on the bus\n", qPrintable(service));
    return 1;
  }
  std::puts("ready");
  std::fflush(stdout);
  return QCoreApplication::exec();
}

inline int serve_on_session_bus(QObject& object, const QString& path, const QString& service,
                                QDBusConnection::RegisterOptions exported) {
  return serve_on_bus(QDBusConnection::sessionBus(), object, path, service, exported);
}

}  // namespace velmaris::test
