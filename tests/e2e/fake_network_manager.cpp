// A stand-in NetworkManager for end-to-end tests: owns org.freedesktop.NetworkManager on the
// system bus it is given (DBUS_SYSTEM_BUS_ADDRESS) with the two properties a reachability
// watcher reads, State and Connectivity, and changes them when told, announcing each change as
// NetworkManager does (org.freedesktop.DBus.Properties.PropertiesChanged).
//
// Usage: velmaris-fake-network-manager RECORD_FILE
// Prints "ready" once the name is owned, online. Then takes commands, one a line, on standard
// input:
//   online | offline     one change
//   flap MS COUNT        COUNT changes MS milliseconds apart, the first to offline; prints
//                        "flapped" after the last
// Each change is appended to RECORD_FILE as {"online": bool, "time": seconds since the epoch}.
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDateTime>
#include <QJsonObject>
#include <QObject>
#include <QSocketNotifier>
#include <QStringList>
#include <QTimer>
#include <QVariantMap>
#include <cstdio>
#include <string>

#include "fake_service.h"

namespace {

// NetworkManager's NMState and NMConnectivityState values.
constexpr uint kConnectedGlobal = 70;
constexpr uint kDisconnected = 20;
constexpr uint kConnectivityFull = 4;
constexpr uint kConnectivityNone = 1;

const QString kPath = QStringLiteral("/org/freedesktop/NetworkManager");
const QString kInterface = QStringLiteral("org.freedesktop.NetworkManager");

}  // namespace

class NetworkManager final : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.NetworkManager")
  Q_PROPERTY(uint State READ state)
  Q_PROPERTY(uint Connectivity READ connectivity)

 public:
  explicit NetworkManager(QString record) : record_(std::move(record)) {}

  [[nodiscard]] uint state() const { return online_ ? kConnectedGlobal : kDisconnected; }
  [[nodiscard]] uint connectivity() const {
    return online_ ? kConnectivityFull : kConnectivityNone;
  }

  void set_online(bool online) {
    online_ = online;
    auto signal =
        QDBusMessage::createSignal(kPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                   QStringLiteral("PropertiesChanged"));
    signal << kInterface
           << QVariantMap{{QStringLiteral("State"), QVariant::fromValue(state())},
                          {QStringLiteral("Connectivity"), QVariant::fromValue(connectivity())}}
           << QStringList{};
    QDBusConnection::systemBus().send(signal);
    velmaris::test::append_call(
        record_,
        QJsonObject{{QStringLiteral("online"), online},
                    {QStringLiteral("time"), QDateTime::currentMSecsSinceEpoch() / 1000.0}});
  }

  // One change now and the rest `interval_ms` apart, each timed from the one before.
  void flap(int interval_ms, int count) {
    if (count > 0) set_online(!online_);
    if (count <= 1) {
      std::puts("flapped");
      std::fflush(stdout);
      return;
    }
    QTimer::singleShot(interval_ms, Qt::PreciseTimer, this,
                       [this, interval_ms, count] { flap(interval_ms, count - 1); });
  }

 private:
  QString record_;
  bool online_ = true;
};

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  if (argc != 2) {
    std::fputs("usage: velmaris-fake-network-manager RECORD_FILE\n", stderr);
    return 2;
  }
  NetworkManager manager(QString::fromLocal8Bit(argv[1]));
  QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
  std::string pending;
  QObject::connect(&input, &QSocketNotifier::activated, &manager, [&] {
    char buffer[256];
    const auto got = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (got <= 0) {
      QCoreApplication::quit();  // the test has gone
      return;
    }
    pending.append(buffer, static_cast<std::size_t>(got));
    for (auto end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
      const QStringList words = QString::fromStdString(pending.substr(0, end)).split(' ');
      pending.erase(0, end + 1);
      if (words.value(0) == QLatin1String("online")) manager.set_online(true);
      if (words.value(0) == QLatin1String("offline")) manager.set_online(false);
      if (words.value(0) == QLatin1String("flap") && words.size() == 3) {
        manager.flap(words[1].toInt(), words[2].toInt());
      }
    }
  });
  return velmaris::test::serve_on_bus(QDBusConnection::systemBus(), manager, kPath, kInterface,
                                      QDBusConnection::ExportAllProperties);
}

#include "fake_network_manager.moc"
