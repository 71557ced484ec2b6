// Turns what the engine reports about a page's top-level loads and its render process into
// calls of the window's handlers: the page shown, a load failed (with why), the render process
// ended. The window's own loads go through it too, so that the engine reports each of them.
#pragma once

#include <QObject>
#include <QUrl>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <cstdint>
#include <optional>

#include "toolkit/window.h"

namespace velmaris::toolkit::qt {

class PageWatch final : public QObject {
  Q_OBJECT

 public:
  // Watches `page` for as long as both exist; the page is the parent.
  PageWatch(QWebEnginePage* page, PageShownHandler on_shown, LoadFailedHandler on_failed,
            PageProcessEndedHandler on_process_ended);

  // Loads `url` in the page once no load is under way, stopping the one that is. Qt WebEngine
  // reports no start and no end for a load begun while it still counts an earlier one as
  // running (the earlier document's end may be on its way), so such a load's failure would go
  // unseen. The newest address replaces one still waiting.
  void load(const QUrl& url);

 private:
  void load_waiting();
  void loading_changed(const QWebEngineLoadingInfo& info);
  void url_changed(const QUrl& url);
  void render_process_terminated(QWebEnginePage::RenderProcessTerminationStatus status);

  // The parent, so it outlives the watch.
  QWebEnginePage& page_;
  PageShownHandler on_shown_;
  LoadFailedHandler on_failed_;
  PageProcessEndedHandler on_process_ended_;
  bool loading_ = false;
  // The engine's error page, a server's error answer or nothing at all is showing: a change
  // of address there is not the application's.
  bool showing_failure_ = false;
  // The address that waits for the load under way to end, and whether its load is posted.
  std::optional<QUrl> waiting_;
  bool load_posted_ = false;
  // Tells a fallback timer whether the wait it was set for is still on.
  std::uint64_t wait_generation_ = 0;
};

// How the shell reads one of Chromium's net error codes (net/base/net_error_list.h) that Qt
// WebEngine passes on, or a positive HTTP status.
[[nodiscard]] LoadFailureKind load_failure_kind(int error_code);

}  // namespace velmaris::toolkit::qt
