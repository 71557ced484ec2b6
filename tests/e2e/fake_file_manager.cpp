// A stand-in file manager for end-to-end tests: owns org.freedesktop.FileManager1 on the
// session bus it is given and appends each call it receives to a file, one JSON line per call.
//
// Usage: velmaris-fake-file-manager RECORD_FILE
// Prints "ready" once the name is owned; runs until it is ended.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QStringList>
#include <cstdio>

#include "fake_service.h"

class FileManager final : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

 public:
  explicit FileManager(QString record) : record_(std::move(record)) {}

 public Q_SLOTS:
  void ShowItems(const QStringList& uris, const QString& startup_id) {
    append(QStringLiteral("ShowItems"), uris, startup_id);
  }
  void ShowFolders(const QStringList& uris, const QString& startup_id) {
    append(QStringLiteral("ShowFolders"), uris, startup_id);
  }
  void ShowItemProperties(const QStringList& uris, const QString& startup_id) {
    append(QStringLiteral("ShowItemProperties"), uris, startup_id);
  }

 private:
  void append(const QString& method, const QStringList& uris, const QString& startup_id) {
    velmaris::test::append_call(
        record_, QJsonObject{{QStringLiteral("method"), method},
                             {QStringLiteral("uris"), QJsonArray::fromStringList(uris)},
                             {QStringLiteral("startup_id"), startup_id}});
  }

  QString record_;
};

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  if (argc != 2) {
    std::fputs("usage: velmaris-fake-file-manager RECORD_FILE\n", stderr);
    return 2;
  }
  FileManager manager(QString::fromLocal8Bit(argv[1]));
  return velmaris::test::serve_on_session_bus(
      manager, QStringLiteral("/org/freedesktop/FileManager1"),
      QStringLiteral("org.freedesktop.FileManager1"), QDBusConnection::ExportAllSlots);
}

#include "fake_file_manager.moc"
