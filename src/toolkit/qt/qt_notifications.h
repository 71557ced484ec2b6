// The page's web notifications shown as the desktop's own, through the freedesktop
// notification service on the session bus (org.freedesktop.Notifications).
#pragma once

#include <QObject>
#include <QPointer>
#include <QWebEngineNotification>
#include <QWebEngineProfile>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace velmaris::toolkit::qt {

class DesktopNotifications final : public QObject {
  Q_OBJECT

 public:
  // `on_clicked` runs after the page has heard of a click on one of its notifications.
  DesktopNotifications(std::function<void()> on_clicked, QObject* parent);
  ~DesktopNotifications() override;

  // Shows `notification`, or replaces the shown one it matches (same origin and tag).
  void present(std::unique_ptr<QWebEngineNotification> notification);

 private Q_SLOTS:
  void action_invoked(uint id, const QString& action);
  void notification_closed(uint id, uint reason);

 private:
  void start_listening();
  void shown(std::shared_ptr<QWebEngineNotification> notification, uint id);

  std::function<void()> on_clicked_;
  // What the desktop shows, by the id the service gave it.
  std::map<uint, std::shared_ptr<QWebEngineNotification>> shown_;
  bool listening_ = false;
  bool capabilities_known_ = false;
  // Whether the service reads markup in the body, which the page's text must then not carry.
  bool body_markup_ = true;
  // Notifications that came before the service's capabilities.
  std::vector<std::unique_ptr<QWebEngineNotification>> waiting_;
};

// The profile's notifications go to `notifications` for as long as it exists; afterwards they
// are dropped, as they are without a window to bring forward.
void present_notifications(QWebEngineProfile& profile, DesktopNotifications* notifications);

}  // namespace velmaris::toolkit::qt
