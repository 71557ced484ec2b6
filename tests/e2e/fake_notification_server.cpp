// A stand-in desktop notification service for end-to-end tests: owns
// org.freedesktop.Notifications on the session bus it is given and appends each notification
// it is asked to show to a file, one JSON line each. Each line "click" on its standard input
// clicks the last notification still shown, as a user clicks its body (the "default" action).
//
// Usage: velmaris-fake-notification-server RECORD_FILE
// Prints "ready" once the name is owned; runs until it is ended.
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QSocketNotifier>
#include <QStringList>
#include <QVariantMap>
#include <cstdio>
#include <string_view>
#include <vector>

#include "fake_service.h"

class NotificationServer final : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

 public:
  explicit NotificationServer(QString record) : record_(std::move(record)) {}

  void click_last() {
    if (open_.empty()) return;
    const uint id = open_.back();
    open_.pop_back();
    Q_EMIT ActionInvoked(id, QStringLiteral("default"));
    // Servers close a notification once it is clicked.
    Q_EMIT NotificationClosed(id, 2);
  }

 public Q_SLOTS:
  uint Notify(const QString& app_name, uint replaces_id, const QString& app_icon,
              const QString& summary, const QString& body, const QStringList& actions,
              const QVariantMap& hints, int expire_timeout) {
    const uint id = replaces_id != 0 ? replaces_id : ++next_id_;
    append(QJsonObject{{QStringLiteral("method"), QStringLiteral("Notify")},
                       {QStringLiteral("id"), static_cast<qint64>(id)},
                       {QStringLiteral("app_name"), app_name},
                       {QStringLiteral("replaces_id"), static_cast<qint64>(replaces_id)},
                       {QStringLiteral("app_icon"), app_icon},
                       {QStringLiteral("summary"), summary},
                       {QStringLiteral("body"), body},
                       {QStringLiteral("actions"), QJsonArray::fromStringList(actions)},
                       {QStringLiteral("hints"), QJsonObject::fromVariantMap(hints)},
                       {QStringLiteral("expire_timeout"), expire_timeout}});
    if (replaces_id == 0) open_.push_back(id);
    return id;
  }
  void CloseNotification(uint id) {
    append(QJsonObject{{QStringLiteral("method"), QStringLiteral("CloseNotification")},
                       {QStringLiteral("id"), static_cast<qint64>(id)}});
    std::erase(open_, id);
    Q_EMIT NotificationClosed(id, 3);
  }
  QStringList GetCapabilities() { return {QStringLiteral("actions"), QStringLiteral("body")}; }
  QString GetServerInformation(QString& vendor, QString& version, QString& spec_version) {
    vendor = QStringLiteral("Velmaris tests");
    version = QStringLiteral("1");
    spec_version = QStringLiteral("1.2");
    return QStringLiteral("velmaris-fake-notification-server");
  }

 Q_SIGNALS:
  void ActionInvoked(uint id, const QString& action_key);
  void NotificationClosed(uint id, uint reason);

 private:
  void append(const QJsonObject& call) { velmaris::test::append_call(record_, call); }

  QString record_;
  uint next_id_ = 0;
  // Shown and not yet closed, oldest first.
  std::vector<uint> open_;
};

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  if (argc != 2) {
    std::fputs("usage: velmaris-fake-notification-server RECORD_FILE\n", stderr);
    return 2;
  }
  NotificationServer server(QString::fromLocal8Bit(argv[1]));
  QSocketNotifier commands(STDIN_FILENO, QSocketNotifier::Read);
  QObject::connect(&commands, &QSocketNotifier::activated, &server, [&] {
    char line[64];
    const ssize_t got = ::read(STDIN_FILENO, line, sizeof line);
    if (got <= 0) {
      commands.setEnabled(false);  // the test has closed its end
      return;
    }
    if (std::string_view(line, static_cast<std::size_t>(got)).starts_with("click")) {
      server.click_last();
    }
  });
  return velmaris::test::serve_on_session_bus(
      server, QStringLiteral("/org/freedesktop/Notifications"),
      QStringLiteral("org.freedesktop.Notifications"),
      QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals);
}

#include "fake_notification_server.moc"
