// A stand-in file manager for end-to-end tests: owns org.freedesktop.FileManager1 on the
// session bus it is given and appends each call it receives to a file, one JSON line per call.
//
// Usage: velmaris-fake-file-manager RECORD_FILE
// Prints "ready" once the name is owned; runs until it is ended.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QObject>
#include <QStringList>
#include <cstdio>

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
    QFile file(record_);
    if (!file.open(QIODevice::Append)) return;
    const QJsonObject call{{QStringLiteral("method"), method},
                           {QStringLiteral("uris"), QJsonArray::fromStringList(uris)},
                           {QStringLiteral("startup_id"), startup_id}};
    file.write(QJsonDocument(call).toJson(QJsonDocument::Compact) + "\n");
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
  auto bus = QDBusConnection::sessionBus();
  if (!bus.isConnected() ||
      !bus.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &manager,
                          QDBusConnection::ExportAllSlots) ||
      !bus.registerService(QStringLiteral("org.freedesktop.FileManager1"))) {
    std::fputs("cannot own org.freedesktop.FileManager1 on the session bus\n", stderr);
    return 1;
  }
  std::puts("ready");
  std::fflush(stdout);
  return QCoreApplication::exec();
}

#include "fake_file_manager.moc"
