#include "toolkit/qt/qt_notifications.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QGuiApplication>
#include <QStringList>
#include <QVariantMap>

namespace velmaris::toolkit::qt {

namespace {

// The desktop's notification service, by its well-known D-Bus names.
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
// The action a click on the notification's body invokes.
const QString kDefaultAction = QStringLiteral("default");

QDBusMessage method_call(const QString& method) {
  return QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
}

}  // namespace

DesktopNotifications::DesktopNotifications(std::function<void()> on_clicked, QObject* parent)
    : QObject(parent), on_clicked_(std::move(on_clicked)) {}

// Done at the first notification rather than at start: connecting to the session bus is a
// blocking round trip that the first page load should not wait behind.
void DesktopNotifications::start_listening() {
  listening_ = true;
  auto bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return;
  // Naming the service makes the bus connection take these signals only from the name's
  // current owner, not from any program on the bus.
  bus.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
              SLOT(action_invoked(uint, QString)));
  bus.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
              SLOT(notification_closed(uint, uint)));
  // Until the service says whether it reads markup, notifications wait: the body is escaped
  // for one that does and left as the page wrote it for one that does not.
  auto* watcher = new QDBusPendingCallWatcher(
      bus.asyncCall(method_call(QStringLiteral("GetCapabilities"))), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* done) {
    const QDBusPendingReply<QStringList> reply = *done;
    done->deleteLater();
    if (reply.isValid()) body_markup_ = reply.value().contains(QStringLiteral("body-markup"));
    capabilities_known_ = true;
    auto waiting = std::move(waiting_);
    for (auto& notification : waiting) present(std::move(notification));
  });
}

DesktopNotifications::~DesktopNotifications() {
  // A notification left on the desktop after the program ends would offer a click that
  // nobody answers.
  if (shown_.empty()) return;
  auto bus = QDBusConnection::sessionBus();
  for (const auto& [id, notification] : shown_) {
    bus.send(method_call(QStringLiteral("CloseNotification")) << id);
  }
}

void DesktopNotifications::present(std::unique_ptr<QWebEngineNotification> notification) {
  if (!listening_) start_listening();
  auto bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return;
  if (!capabilities_known_) {
    waiting_.push_back(std::move(notification));
    return;
  }
  uint replaces = 0;
  for (const auto& [id, other] : shown_) {
    if (notification->matches(other.get())) replaces = id;
  }
  QString body = notification->message();
  if (body_markup_) body = body.toHtmlEscaped();
  const QVariantMap hints{
      {QStringLiteral("desktop-entry"), QGuiApplication::desktopFileName()},
  };
  QDBusMessage call = method_call(QStringLiteral("Notify"));
  call << QCoreApplication::applicationName() << replaces << QGuiApplication::desktopFileName()
       << notification->title() << body << QStringList{kDefaultAction, QStringLiteral("Open")}
       << hints << -1;
  std::shared_ptr<QWebEngineNotification> held(notification.release());
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this,
          [this, held, replaces](QDBusPendingCallWatcher* done) {
            const QDBusPendingReply<uint> reply = *done;
            done->deleteLater();
            if (replaces != 0) shown_.erase(replaces);
            // Without the service the page hears nothing more of it, as with a
            // notification the user never saw.
            if (reply.isValid()) shown(held, reply.value());
          });
}

void DesktopNotifications::shown(std::shared_ptr<QWebEngineNotification> notification, uint id) {
  notification->show();
  // The page closes it (a reminder that is no longer due, or a page that goes away): so does
  // the desktop. The notification is the signal's sender, so it is let go only once the
  // signal has returned.
  connect(notification.get(), &QWebEngineNotification::closed, this, [this, id] {
    const auto found = shown_.find(id);
    if (found == shown_.end()) return;
    QMetaObject::invokeMethod(
        this, [closed = std::move(found->second)] {}, Qt::QueuedConnection);
    shown_.erase(found);
    QDBusConnection::sessionBus().send(method_call(QStringLiteral("CloseNotification")) << id);
  });
  shown_[id] = std::move(notification);
}

void DesktopNotifications::action_invoked(uint id, const QString& action) {
  const auto found = shown_.find(id);
  if (found == shown_.end() || action != kDefaultAction) return;
  // The page hears of the click first, so that whatever it shows is there once the window
  // comes forward.
  found->second->click();
  if (on_clicked_) on_clicked_();
}

void DesktopNotifications::notification_closed(uint id, uint /*reason*/) {
  const auto found = shown_.find(id);
  if (found == shown_.end()) return;
  const auto notification = std::move(found->second);
  shown_.erase(found);
  notification->close();
}

void present_notifications(QWebEngineProfile& profile, DesktopNotifications* notifications) {
  profile.setNotificationPresenter([target = QPointer<DesktopNotifications>(notifications)](
                                       std::unique_ptr<QWebEngineNotification> notification) {
    if (target) target->present(std::move(notification));
  });
}

}  // namespace velmaris::toolkit::qt
