// Turns what the engine reports about a page's top-level loads and its render process into
// calls of the window's handlers: the page shown, a load failed (with why), the render process
// ended.
#pragma once

#include <QObject>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>

#include "toolkit/window.h"

namespace velmaris::toolkit::qt {

class PageWatch final : public QObject {
  Q_OBJECT

 public:
  // Watches `page` for as long as both exist; the page is the parent.
  PageWatch(QWebEnginePage* page, PageShownHandler on_shown, LoadFailedHandler on_failed,
            PageProcessEndedHandler on_process_ended);

 private:
  void loading_changed(const QWebEngineLoadingInfo& info);
  void url_changed(const QUrl& url);
  void render_process_terminated(QWebEnginePage::RenderProcessTerminationStatus status);

  PageShownHandler on_shown_;
  LoadFailedHandler on_failed_;
  PageProcessEndedHandler on_process_ended_;
  bool loading_ = false;
  // The engine's error page, a server's error answer or nothing at all is showing: a change
  // of address there is not the application's.
  bool showing_failure_ = false;
};

// How the shell reads one of Chromium's net error codes (net/base/net_error_list.h) that Qt
// WebEngine passes on, or a positive HTTP status.
[[nodiscard]] LoadFailureKind load_failure_kind(int error_code);

}  // namespace velmaris::toolkit::qt
