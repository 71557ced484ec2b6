#include "toolkit/win32/web_error_status.h"

#include <string_view>
#include <utility>

namespace velmaris::toolkit::win32 {

namespace {

struct StatusMeaning {
  COREWEBVIEW2_WEB_ERROR_STATUS status;
  std::string_view name;
  LoadFailureKind kind;
};

// https://learn.microsoft.com/en-us/microsoft-edge/webview2/reference/win32/webview2-idl#corewebview2_web_error_status
// A certificate the runtime does not trust is retried too: on a captive portal or a network
// in the middle of switching it is usually the network, not the application.
constexpr StatusMeaning kMeanings[] = {
    {COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_COMMON_NAME_IS_INCORRECT,
     "certificate common name is incorrect", LoadFailureKind::unreachable},
    {COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_EXPIRED, "certificate expired",
     LoadFailureKind::unreachable},
    {COREWEBVIEW2_WEB_ERROR_STATUS_CLIENT_CERTIFICATE_CONTAINS_ERRORS,
     "client certificate contains errors", LoadFailureKind::unreachable},
    {COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_REVOKED, "certificate revoked",
     LoadFailureKind::unreachable},
    {COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_IS_INVALID, "certificate is invalid",
     LoadFailureKind::unreachable},
    {COREWEBVIEW2_WEB_ERROR_STATUS_SERVER_UNREACHABLE, "server unreachable",
     LoadFailureKind::unreachable},
    {COREWEBVIEW2_WEB_ERROR_STATUS_TIMEOUT, "timeout", LoadFailureKind::unreachable},
    {COREWEBVIEW2_WEB_ERROR_STATUS_ERROR_HTTP_INVALID_SERVER_RESPONSE, "invalid server response",
     LoadFailureKind::unreachable},
    {COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_ABORTED, "connection aborted",
     LoadFailureKind::unreachable},
    {COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_RESET, "connection reset",
     LoadFailureKind::unreachable},
    {COREWEBVIEW2_WEB_ERROR_STATUS_DISCONNECTED, "disconnected", LoadFailureKind::unreachable},
    {COREWEBVIEW2_WEB_ERROR_STATUS_CANNOT_CONNECT, "cannot connect", LoadFailureKind::unreachable},
    {COREWEBVIEW2_WEB_ERROR_STATUS_HOST_NAME_NOT_RESOLVED, "host name not resolved",
     LoadFailureKind::unreachable},
    {COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED, "operation canceled",
     LoadFailureKind::cancelled},
    {COREWEBVIEW2_WEB_ERROR_STATUS_REDIRECT_FAILED, "redirect failed", LoadFailureKind::other},
    {COREWEBVIEW2_WEB_ERROR_STATUS_UNEXPECTED_ERROR, "unexpected error", LoadFailureKind::other},
    {COREWEBVIEW2_WEB_ERROR_STATUS_VALID_AUTHENTICATION_CREDENTIALS_REQUIRED,
     "authentication credentials required", LoadFailureKind::other},
    {COREWEBVIEW2_WEB_ERROR_STATUS_VALID_PROXY_AUTHENTICATION_REQUIRED,
     "proxy authentication required", LoadFailureKind::other},
};

}  // namespace

LoadFailure load_failure(std::string address, COREWEBVIEW2_WEB_ERROR_STATUS status,
                         int http_status) {
  // "HTTP server responds with 4xx" ends unsuccessfully too: the application's own answer.
  if (http_status >= 400) {
    return {std::move(address), LoadFailureKind::answered,
            "HTTP status " + std::to_string(http_status)};
  }
  const std::string code = " (WebErrorStatus " + std::to_string(static_cast<int>(status)) + ")";
  for (const auto& meaning : kMeanings) {
    if (meaning.status == status) {
      return {std::move(address), meaning.kind, std::string(meaning.name) + code};
    }
  }
  // UNKNOWN: a stop of the page's own (window.stop()), among others; nothing to retry.
  return {std::move(address), LoadFailureKind::other, "unknown" + code};
}

}  // namespace velmaris::toolkit::win32
