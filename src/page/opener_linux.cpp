// The opener on Linux: the user's default handlers through xdg-open (addresses, as their exact
// text) and QDesktopServices (local folders and files), and the file manager's ShowItems call
// over the session bus.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <system_error>

#include "page/opener.h"

namespace velmaris::page {
namespace {

QString to_qstring(const std::filesystem::path& path) {
  return QFile::decodeName(QByteArray::fromStdString(path.native()));
}

Status open_with_default_handler(const QUrl& url) {
  if (!QDesktopServices::openUrl(url)) {
    return fail("no handler could open " + url.toString(QUrl::FullyEncoded).toStdString());
  }
  return {};
}

// QUrl rewrites what it is given ("%74" becomes "t", for one), so an address goes to the
// default handler as the very text the shell decided on, through xdg-open (which, inside a
// sandbox, is the portal's own).
Status hand_over_exactly(const QString& address) {
  if (!QProcess::startDetached(QStringLiteral("xdg-open"), {address})) {
    return fail("no handler could open " + address.toStdString());
  }
  return {};
}

}  // namespace

Status open_with_system(std::string_view address) {
  const std::filesystem::path as_path(address);
  std::error_code error;
  // An existing folder goes to the file manager, as the Windows side's "explore" verb does.
  if (!address.empty() && std::filesystem::is_directory(as_path, error)) {
    return open_with_default_handler(
        QUrl::fromLocalFile(to_qstring(std::filesystem::absolute(as_path, error))));
  }
  const QString text = QString::fromUtf8(address.data(), static_cast<qsizetype>(address.size()));
  const QUrl url(text, QUrl::StrictMode);
  if (url.isValid() && !url.scheme().isEmpty()) return hand_over_exactly(text);
  // Like the Windows shell, a text that is no address but names an existing file opens it.
  if (!address.empty() && std::filesystem::exists(as_path, error)) {
    return open_with_default_handler(
        QUrl::fromLocalFile(to_qstring(std::filesystem::absolute(as_path, error))));
  }
  return fail("not an address or an existing path: " + std::string(address));
}

Status reveal_with_system(const std::filesystem::path& path) {
  // The same checks and texts as the Windows side, so callers see one behaviour.
  if (path.empty()) return fail("cannot make an empty path absolute");
  if (path.native().find('\0') != std::string::npos) {
    return fail("strings passed to WinAPI cannot contain NULs");
  }
  std::error_code error;
  const auto absolute = std::filesystem::absolute(path, error);
  if (error) return fail(error.message(), error.value());
  if (!std::filesystem::exists(absolute, error)) return fail("path doesn't exist");

  const QUrl item = QUrl::fromLocalFile(to_qstring(absolute));
  const QUrl folder = QUrl::fromLocalFile(to_qstring(absolute.parent_path()));
  auto bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return open_with_default_handler(folder);

  auto call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"),
                                             QStringLiteral("/org/freedesktop/FileManager1"),
                                             QStringLiteral("org.freedesktop.FileManager1"),
                                             QStringLiteral("ShowItems"));
  call << QStringList{item.toString(QUrl::FullyEncoded)} << QString();
  // Asynchronous, so a slow or hung file manager never blocks the window; without one the
  // containing folder is opened instead once the bus has said so. The watcher belongs to the
  // application object and deletes itself when the answer is in.
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), QCoreApplication::instance());
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                   [folder](QDBusPendingCallWatcher* done) {
                     if (done->isError()) (void)open_with_default_handler(folder);
                     done->deleteLater();
                   });
  return {};
}

}  // namespace velmaris::page
