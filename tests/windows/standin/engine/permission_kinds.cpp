/*
 * Translates one engine feature into the list of permission names that
 * Session::permission_requested asks the host about, one question per name.
 */
#include "permission_kinds.h"

namespace velmaris::standin::engine {

// https://learn.microsoft.com/en-us/dotnet/api/microsoft.web.webview2.core.corewebview2permissionkind
std::vector<QString> permission_kinds(QWebEnginePage::Feature feature) {
  switch (feature) {
    case QWebEnginePage::Notifications:
      return {QStringLiteral("Notifications")};
    case QWebEnginePage::Geolocation:
      return {QStringLiteral("Geolocation")};
    case QWebEnginePage::MediaAudioCapture:
      return {QStringLiteral("Microphone")};
    case QWebEnginePage::MediaVideoCapture:
      return {QStringLiteral("Camera")};
    case QWebEnginePage::MediaAudioVideoCapture:
      // Two questions, Camera first; the session grants the feature only if both are allowed.
      return {QStringLiteral("Camera"), QStringLiteral("Microphone")};
    case QWebEnginePage::MouseLock:
    case QWebEnginePage::DesktopVideoCapture:
    case QWebEnginePage::DesktopAudioVideoCapture:
      // NOTE: CoreWebView2PermissionKind names neither pointer lock nor screen capture.
      return {QStringLiteral("UnknownPermission")};
  }
  // Reached by a value the switch does not list. The list must not be empty: the session starts
  // from granted and would allow the feature without asking.
  return {QStringLiteral("UnknownPermission")};
}

}  // namespace velmaris::standin::engine
