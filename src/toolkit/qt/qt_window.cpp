#include "toolkit/qt/qt_window.h"

#include <QTimer>
#include <cmath>

#include "toolkit/qt/qt_address.h"
#include "toolkit/qt/qt_find_bar.h"
#include "toolkit/qt/qt_frame.h"
#include "toolkit/qt/qt_network_watch.h"
#include "toolkit/qt/qt_notifications.h"
#include "toolkit/qt/qt_page.h"
#include "toolkit/qt/qt_page_watch.h"
#include "toolkit/qt/qt_printing.h"
#include "toolkit/qt/qt_window_offers.h"

namespace velmaris::toolkit::qt {

namespace {

Status window_gone() { return fail("the window has been closed"); }

}  // namespace

std::shared_ptr<QtWindow> QtWindow::create(
    std::unique_ptr<QMainWindow> frame, QWebEngineProfile& profile, const QUrl& url,
    WindowOptions options, const std::function<void(QWebEnginePage&)>& prepare_page) {
  QMainWindow* const widget = frame.release();
  // The profile is shared by every window; the one window of this program sets its agent.
  if (!options.user_agent.empty()) {
    profile.setHttpUserAgent(QString::fromStdString(options.user_agent));
  }
  auto* view = new QWebEngineView(widget);
  auto* page =
      new QtPage(&profile, view, std::move(options.on_navigation),
                 std::move(options.on_download_requested), std::move(options.on_download_finished));
  // The engine paints this until the page paints, instead of white.
  page->setBackgroundColor(background_of(options));
  if (prepare_page) prepare_page(*page);
  page->add_document_start_scripts(options.document_start_scripts);
  auto* watch =
      new PageWatch(page, std::move(options.on_page_shown), std::move(options.on_load_failed),
                    std::move(options.on_page_process_ended));
  watch_network_after_a_failed_load(page, std::move(options.on_network_back));
  offer_clipboard(*page, options.on_permission_request);
  answer_permission_requests(*page, std::move(options.on_permission_request));
  view->setPage(page);
  filter_context_menu(*view, std::move(options.context_menu_filter));
  if (options.developer_tools) offer_developer_tools(*widget, *view);
  offer_zoom(*widget, *view, options.zoom_percent, std::move(options.on_zoom));
  offer_find_in_page(*widget, *view);
  offer_printing(*widget, *view);
  // The profile outlives the window; its notifications go away with the window.
  present_notifications(
      profile, new DesktopNotifications(std::move(options.on_notification_clicked), widget));
  // Drag and drop: the view passes drops to the page as HTML drag-and-drop. It takes the
  // frame's placeholder's place.
  widget->setCentralWidget(view);

  // The frame paints once the load has begun (see show_frame). Every load of a valid address
  // starts, whatever the navigation policy then decides, so this always comes.
  QObject::connect(
      page, &QWebEnginePage::loadStarted, widget, [widget] { widget->setUpdatesEnabled(true); },
      Qt::SingleShotConnection);
  page->load(url);
  return std::make_shared<QtWindow>(std::move(options.label), widget, view, watch);
}

QtWindow::QtWindow(std::string label, QMainWindow* widget, QWebEngineView* view, PageWatch* watch)
    : label_(std::move(label)), widget_(widget), view_(view), watch_(watch) {}

QtWindow::~QtWindow() { delete widget_.data(); }

Status QtWindow::unminimize() {
  if (!widget_) return window_gone();
  widget_->setWindowState(widget_->windowState() & ~Qt::WindowMinimized);
  return {};
}

Status QtWindow::show() {
  if (!widget_) return window_gone();
  widget_->show();
  return {};
}

Status QtWindow::set_focus() {
  if (!widget_) return window_gone();
  widget_->raise();
  widget_->activateWindow();
  return {};
}

Status QtWindow::close() {
  if (!widget_) return window_gone();
  widget_->close();
  return {};
}

Status QtWindow::navigate(std::string_view address) {
  // The watch is the page's, so it goes with the view.
  if (!view_ || !watch_) return window_gone();
  auto url = to_qurl(address);
  if (!url) return std::unexpected(url.error());
  // Goes through acceptNavigationRequest like any other top-level navigation.
  watch_->load(*url);
  return {};
}

Status QtWindow::run_after(std::chrono::milliseconds delay, std::function<void()> task) {
  if (!widget_) return window_gone();
  // The widget is the timer's context: a window closed meanwhile drops the task.
  QTimer::singleShot(static_cast<int>(delay.count()), Qt::PreciseTimer, widget_.data(),
                     std::move(task));
  return {};
}

Result<PhysicalSize> QtWindow::inner_size() const {
  if (!widget_) return fail("the window has been closed");
  const qreal ratio = widget_->devicePixelRatioF();
  const QSize size = widget_->size();
  return PhysicalSize{static_cast<std::uint32_t>(std::lround(size.width() * ratio)),
                      static_cast<std::uint32_t>(std::lround(size.height() * ratio))};
}

}  // namespace velmaris::toolkit::qt
