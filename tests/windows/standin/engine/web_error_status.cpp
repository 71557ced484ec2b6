#include "web_error_status.h"

#include <QtGlobal>
#include <cstdlib>
#include <utility>

namespace velmaris::standin::engine {

namespace {

// Chromium's network error numbers (net/base/net_error_list.h, as Qt WebEngine reports them in
// ConnectionErrorDomain and the others) and the WebView2 status they come closest to.
// https://learn.microsoft.com/en-us/microsoft-edge/webview2/reference/win32/webview2-idl#corewebview2_web_error_status
constexpr std::pair<int, const char*> kNetErrors[] = {
    {3, "OperationCanceled"},  // ABORTED
    {7, "Timeout"},            // TIMED_OUT
    // NOTE: which status a real runtime gives these two is not documented; the closest. The
    // first is what Chromium says, now and then, of a server that takes the connection and
    // resets it at once (the request finds no socket), which the Linux program retries as
    // unreachable.
    {15, "ConnectionReset"},       // SOCKET_NOT_CONNECTED
    {21, "Disconnected"},          // NETWORK_CHANGED
    {100, "ConnectionAborted"},    // CONNECTION_CLOSED
    {101, "ConnectionReset"},      // CONNECTION_RESET
    {102, "CannotConnect"},        // CONNECTION_REFUSED
    {103, "ConnectionAborted"},    // CONNECTION_ABORTED
    {104, "CannotConnect"},        // CONNECTION_FAILED
    {105, "HostNameNotResolved"},  // NAME_NOT_RESOLVED
    {106, "Disconnected"},         // INTERNET_DISCONNECTED
    {109, "ServerUnreachable"},    // ADDRESS_UNREACHABLE
    {118, "Timeout"},              // CONNECTION_TIMED_OUT
    {200, "CertificateCommonNameIsIncorrect"},
    {201, "CertificateExpired"},
    {202, "CertificateIsInvalid"},  // CERT_AUTHORITY_INVALID
    {206, "CertificateRevoked"},
    {207, "CertificateIsInvalid"},
    {310, "RedirectFailed"},                  // TOO_MANY_REDIRECTS
    {320, "ErrorHttpInvalidServerResponse"},  // INVALID_RESPONSE
    {324, "ErrorHttpInvalidServerResponse"},  // EMPTY_RESPONSE
};

QString net_error_status(int code) {
  for (const auto& [number, name] : kNetErrors) {
    if (number == std::abs(code)) return QString::fromLatin1(name);
  }
  // Said, so that a check that meets one can tell which it was.
  qWarning("velmaris-standin-engine: network error %d has no WebErrorStatus", code);
  return QStringLiteral("Unknown");
}

}  // namespace

// IsSuccess is "FALSE for a navigation that ended up in an error page (failures due to no
// network, DNS lookup failure, HTTP server responds with 4xx)" and for one that "did not reach
// the expected completion for any reason", the app cancelling it included; HttpStatusCode is
// "The HTTP status code of the navigation if it involved an HTTP request."
// https://learn.microsoft.com/en-us/microsoft-edge/webview2/reference/win32/icorewebview2navigationcompletedeventargs
// https://learn.microsoft.com/en-us/microsoft-edge/webview2/reference/win32/icorewebview2navigationcompletedeventargs2
Completion completion_of(const QWebEngineLoadingInfo& info) {
  switch (info.status()) {
    case QWebEngineLoadingInfo::LoadSucceededStatus:
      // NOTE: Qt 6.4 does not say a successful load's status code: 200 stands for it.
      return {.is_success = true,
              .web_error_status = QStringLiteral("Unknown"),
              .http_status_code = 200};
    case QWebEngineLoadingInfo::LoadStoppedStatus:
      return {.is_success = false,
              .web_error_status = QStringLiteral("OperationCanceled"),
              .http_status_code = 0};
    default:
      break;
  }
  if (info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain) {
    return {.is_success = false,
            .web_error_status = QStringLiteral("Unknown"),
            .http_status_code = info.errorCode()};
  }
  return {.is_success = false,
          .web_error_status = net_error_status(info.errorCode()),
          .http_status_code = 0};
}

}  // namespace velmaris::standin::engine
