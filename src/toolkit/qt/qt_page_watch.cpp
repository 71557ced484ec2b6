#include "toolkit/qt/qt_page_watch.h"

#include <QTimer>
#include <string>
#include <utility>

#include "toolkit/qt/qt_address.h"

namespace velmaris::toolkit::qt {

namespace {

// Ranges and codes of Chromium's net/base/net_error_list.h.
constexpr int kAborted = -3;
constexpr int kTimedOut = -7;
// A server that takes the connection and resets it at once: the request finds no socket.
constexpr int kSocketNotConnected = -15;
constexpr int kNetworkChanged = -21;
// -100 .. -199: connection errors; -200 .. -299: certificate errors.
constexpr int kConnectionErrorsStart = -100;
constexpr int kCertificateErrorsEnd = -299;
constexpr int kEmptyResponse = -324;   // the server closed the connection unanswered
constexpr int kDnsErrorsStart = -800;  // -800 .. -899: name resolution
constexpr int kDnsErrorsEnd = -899;

// How long a stopped load gets to report its end before the next load starts regardless.
constexpr int kStopGraceMs = 2000;

}  // namespace

LoadFailureKind load_failure_kind(int error_code) {
  if (error_code > 0) return LoadFailureKind::answered;
  if (error_code == kAborted) return LoadFailureKind::cancelled;
  if (error_code == kTimedOut || error_code == kSocketNotConnected ||
      error_code == kNetworkChanged || error_code == kEmptyResponse) {
    return LoadFailureKind::unreachable;
  }
  // A certificate the engine does not trust is retried too: on a captive portal or a network
  // in the middle of switching it is usually the network, not the application.
  if (error_code <= kConnectionErrorsStart && error_code >= kCertificateErrorsEnd) {
    return LoadFailureKind::unreachable;
  }
  if (error_code <= kDnsErrorsStart && error_code >= kDnsErrorsEnd) {
    return LoadFailureKind::unreachable;
  }
  return LoadFailureKind::other;
}

PageWatch::PageWatch(QWebEnginePage* page, PageShownHandler on_shown, LoadFailedHandler on_failed,
                     PageProcessEndedHandler on_process_ended)
    : QObject(page),
      page_(*page),
      on_shown_(std::move(on_shown)),
      on_failed_(std::move(on_failed)),
      on_process_ended_(std::move(on_process_ended)) {
  connect(page, &QWebEnginePage::loadingChanged, this, &PageWatch::loading_changed);
  connect(page, &QWebEnginePage::urlChanged, this, &PageWatch::url_changed);
  connect(page, &QWebEnginePage::renderProcessTerminated, this,
          [this](QWebEnginePage::RenderProcessTerminationStatus status, int) {
            render_process_terminated(status);
          });
}

void PageWatch::load(const QUrl& url) {
  if (!loading_ && !load_posted_) {
    page_.load(url);
    return;
  }
  const bool stop_asked = waiting_.has_value() || load_posted_;
  waiting_ = url;
  if (stop_asked) return;
  page_.triggerAction(QWebEnginePage::Stop);
  QTimer::singleShot(kStopGraceMs, this, [this, generation = ++wait_generation_] {
    if (generation == wait_generation_) load_waiting();
  });
}

void PageWatch::load_waiting() {
  if (!waiting_ || load_posted_) return;
  load_posted_ = true;
  // Posted: the engine is in the middle of reporting the end, and a load started from in
  // there would count as the same one again.
  QMetaObject::invokeMethod(
      this,
      [this] {
        load_posted_ = false;
        ++wait_generation_;
        if (auto url = std::exchange(waiting_, std::nullopt)) page_.load(*url);
      },
      Qt::QueuedConnection);
}

void PageWatch::loading_changed(const QWebEngineLoadingInfo& info) {
  if (info.status() != QWebEngineLoadingInfo::LoadStartedStatus) load_waiting();
  switch (info.status()) {
    case QWebEngineLoadingInfo::LoadStartedStatus:
      loading_ = true;
      return;
    case QWebEngineLoadingInfo::LoadStoppedStatus:
      loading_ = false;
      if (on_failed_) {
        on_failed_({address_of(info.url()), LoadFailureKind::cancelled, "stopped"});
      }
      return;
    case QWebEngineLoadingInfo::LoadSucceededStatus:
      loading_ = false;
      showing_failure_ = info.isErrorPage();
      if (!showing_failure_ && on_shown_) on_shown_(address_of(info.url()));
      return;
    case QWebEngineLoadingInfo::LoadFailedStatus: {
      loading_ = false;
      showing_failure_ = true;
      if (!on_failed_) return;
      // Qt passes the engine's text for the error page (HTML and all) as errorString for an
      // HTTP status; the code says enough there.
      std::string reason =
          info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain
              ? "HTTP status " + std::to_string(info.errorCode())
              : info.errorString().toStdString() + " (" + std::to_string(info.errorCode()) + ")";
      on_failed_({address_of(info.url()), load_failure_kind(info.errorCode()), std::move(reason)});
      return;
    }
  }
}

void PageWatch::url_changed(const QUrl& url) {
  // A load reports its address when it has succeeded; in between, only the document that
  // stays (history.pushState, a fragment) changes address this way.
  if (loading_ || showing_failure_ || !on_shown_) return;
  on_shown_(address_of(url));
}

void PageWatch::render_process_terminated(QWebEnginePage::RenderProcessTerminationStatus status) {
  // The engine let the process go on purpose; nothing was lost.
  if (status == QWebEnginePage::NormalTerminationStatus) return;
  loading_ = false;
  showing_failure_ = true;
  load_waiting();
  if (!on_process_ended_) return;
  switch (status) {
    case QWebEnginePage::NormalTerminationStatus:
      return;
    case QWebEnginePage::AbnormalTerminationStatus:
    case QWebEnginePage::CrashedTerminationStatus:
      on_process_ended_(PageProcessEnd::crashed);
      return;
    case QWebEnginePage::KilledTerminationStatus:
      on_process_ended_(PageProcessEnd::killed);
      return;
  }
}

}  // namespace velmaris::toolkit::qt
