#include "navigation_args.h"

namespace velmaris::standin {

namespace {

// CoreWebView2WebErrorStatus's names, in the order of COREWEBVIEW2_WEB_ERROR_STATUS.
// https://learn.microsoft.com/en-us/dotnet/api/microsoft.web.webview2.core.corewebview2weberrorstatus
constexpr std::string_view kWebErrorStatusNames[] = {
    "Unknown",
    "CertificateCommonNameIsIncorrect",
    "CertificateExpired",
    "ClientCertificateContainsErrors",
    "CertificateRevoked",
    "CertificateIsInvalid",
    "ServerUnreachable",
    "Timeout",
    "ErrorHttpInvalidServerResponse",
    "ConnectionAborted",
    "ConnectionReset",
    "Disconnected",
    "CannotConnect",
    "HostNameNotResolved",
    "OperationCanceled",
    "RedirectFailed",
    "UnexpectedError",
    "ValidAuthenticationCredentialsRequired",
    "ValidProxyAuthenticationRequired",
};

}  // namespace

std::optional<COREWEBVIEW2_WEB_ERROR_STATUS> web_error_status_named(std::string_view name) {
  for (std::size_t i = 0; i < std::size(kWebErrorStatusNames); ++i) {
    if (kWebErrorStatusNames[i] == name) return static_cast<COREWEBVIEW2_WEB_ERROR_STATUS>(i);
  }
  return std::nullopt;
}

}  // namespace velmaris::standin
