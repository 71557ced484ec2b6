#include "toolkit/qt/qt_window_offers.h"

#include <QAction>
#include <QChildEvent>
#include <QEvent>
#include <QKeySequence>
#include <QMenu>
#include <QShortcut>
#include <QWebEngineSettings>
#include <QWheelEvent>
#include <QtGlobal>
#include <algorithm>

#include "toolkit/qt/qt_address.h"

namespace velmaris::toolkit::qt {

// Several actions can share one entry, so a filter cannot tell them apart: a link opened in a new
// tab and one opened in a background tab are both `open_link_in_new_tab`. Whatever has no case
// here reaches the filter as `other`.
MenuEntry menu_entry_of(QWebEnginePage::WebAction action) {
  switch (action) {
    case QWebEnginePage::Undo:
      return MenuEntry::undo;
    case QWebEnginePage::Redo:
      return MenuEntry::redo;
    case QWebEnginePage::Cut:
      return MenuEntry::cut;
    case QWebEnginePage::Copy:
      return MenuEntry::copy;
    case QWebEnginePage::Paste:
      return MenuEntry::paste;
    case QWebEnginePage::PasteAndMatchStyle:
      return MenuEntry::paste_and_match_style;
    case QWebEnginePage::SelectAll:
      return MenuEntry::select_all;
    case QWebEnginePage::CopyLinkToClipboard:
      return MenuEntry::copy_link;
    case QWebEnginePage::CopyImageToClipboard:
      return MenuEntry::copy_image;
    case QWebEnginePage::CopyImageUrlToClipboard:
      return MenuEntry::copy_image_address;
    case QWebEnginePage::Back:
      return MenuEntry::back;
    case QWebEnginePage::Forward:
      return MenuEntry::forward;
    case QWebEnginePage::Reload:
      return MenuEntry::reload;
    case QWebEnginePage::OpenLinkInNewWindow:
      return MenuEntry::open_link_in_new_window;
    case QWebEnginePage::OpenLinkInNewTab:
    case QWebEnginePage::OpenLinkInNewBackgroundTab:
      return MenuEntry::open_link_in_new_tab;
    case QWebEnginePage::DownloadLinkToDisk:
      return MenuEntry::save_link;
    case QWebEnginePage::DownloadImageToDisk:
    case QWebEnginePage::DownloadMediaToDisk:
      return MenuEntry::save_image;
    case QWebEnginePage::SavePage:
      return MenuEntry::save_page;
    case QWebEnginePage::ViewSource:
      return MenuEntry::view_page_source;
    case QWebEnginePage::InspectElement:
      return MenuEntry::inspect;
    default:
      return MenuEntry::other;
  }
}

// One request can need several features, as audio and video capture together do. The list is never
// empty, and must not become so: `answer_permission_requests` grants when all listed features are
// granted, which an empty list would satisfy.
std::vector<WebFeature> web_features_of(QWebEnginePage::Feature feature) {
  switch (feature) {
    case QWebEnginePage::Notifications:
      return {WebFeature::notifications};
    case QWebEnginePage::Geolocation:
      return {WebFeature::geolocation};
    case QWebEnginePage::MediaAudioCapture:
      return {WebFeature::microphone};
    case QWebEnginePage::MediaVideoCapture:
      return {WebFeature::camera};
    case QWebEnginePage::MediaAudioVideoCapture:
      return {WebFeature::camera, WebFeature::microphone};
    case QWebEnginePage::MouseLock:
      return {WebFeature::pointer_lock};
    case QWebEnginePage::DesktopVideoCapture:
    case QWebEnginePage::DesktopAudioVideoCapture:
      return {WebFeature::screen_capture};
  }
  return {WebFeature::other};
}

void answer_permission_requests(QWebEnginePage& page, PermissionHandler handler) {
  QObject::connect(
      &page, &QWebEnginePage::featurePermissionRequested, &page,
      [&page, handler = std::move(handler)](const QUrl& origin, QWebEnginePage::Feature feature) {
        const std::string origin_address = address_of(origin);
        const auto features = web_features_of(feature);
        // Without a handler the answer is a denial. Asking ends at the first refusal: if the
        // camera is refused in a request for camera and microphone, the handler is not asked about
        // the microphone.
        const bool granted = handler && std::ranges::all_of(features, [&](WebFeature wanted) {
                               return handler(PermissionRequest{.origin_address = origin_address,
                                                                .feature = wanted});
                             });
        // Answered before the signal returns: a request left open would wait for a prompt
        // that never comes.
        page.setFeaturePermission(origin, feature,
                                  granted ? QWebEnginePage::PermissionGrantedByUser
                                          : QWebEnginePage::PermissionDeniedByUser);
      });
}

// Clipboard access is a pair of page settings here, so it is decided ahead of use, for each
// address, and not when a script asks. The handler is copied into the lambda, which leaves the
// caller free to move its own away afterwards.
void offer_clipboard(QWebEnginePage& page, const PermissionHandler& handler) {
  const auto follow = [&page, handler](const QUrl& address) {
    // The document's origin, as a permission request names it.
    const std::string origin = address
                                   .adjusted(QUrl::RemoveUserInfo | QUrl::RemovePath |
                                             QUrl::RemoveQuery | QUrl::RemoveFragment)
                                   .toEncoded()
                                   .toStdString();
    const auto granted = [&](WebFeature feature) {
      return handler && handler(PermissionRequest{.origin_address = origin, .feature = feature});
    };
    // These are the page's own settings; other pages of the same profile keep theirs.
    QWebEngineSettings* settings = page.settings();
    settings->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard,
                           granted(WebFeature::clipboard_write));
    settings->setAttribute(QWebEngineSettings::JavascriptCanPaste,
                           granted(WebFeature::clipboard_read));
  };
  // The signal reports only later changes, so the present address is handled at once. On a page
  // that has loaded nothing, the handler is asked with an empty origin.
  follow(page.url());
  QObject::connect(&page, &QWebEnginePage::urlChanged, &page, follow);
}

namespace {

// Separators left at either end or doubled once entries between them are gone.
void tidy_separators(QMenu& menu) {
  // The last action kept. With separator, Copy, separator, separator, Paste, separator, the loop
  // drops the first and the third separator, and the check after it drops the last, leaving Copy,
  // separator, Paste.
  QAction* previous = nullptr;
  for (QAction* action : menu.actions()) {
    if (action->isSeparator() && (previous == nullptr || previous->isSeparator())) {
      menu.removeAction(action);
      continue;
    }
    previous = action;
  }
  if (previous != nullptr && previous->isSeparator()) menu.removeAction(previous);
}

// The menu holds the page's own action objects, so comparing pointers identifies an entry without
// relying on its text. Entries that are not web actions of the page come out as `other`.
MenuEntry entry_of_action(const QWebEnginePage& page, const QAction* action) {
  for (int value = 0; value < QWebEnginePage::WebActionCount; ++value) {
    const auto web_action = static_cast<QWebEnginePage::WebAction>(value);
    if (page.action(web_action) == action) return menu_entry_of(web_action);
  }
  return MenuEntry::other;
}

}  // namespace

void filter_context_menu(QWebEngineView& view, MenuEntryFilter filter) {
  // The view's default policy stays in force without a filter, and Qt shows its standard menu.
  if (!filter) return;
  view.setContextMenuPolicy(Qt::CustomContextMenu);
  QObject::connect(&view, &QWidget::customContextMenuRequested, &view,
                   [&view, filter = std::move(filter)](const QPoint& position) {
                     QMenu* menu = view.createStandardContextMenu();
                     menu->setAttribute(Qt::WA_DeleteOnClose);
                     // `actions()` returns a list of its own, so removing from the menu does not
                     // disturb the loop.
                     for (QAction* action : menu->actions()) {
                       if (action->isSeparator()) continue;
                       if (!filter(entry_of_action(*view.page(), action)))
                         menu->removeAction(action);
                     }
                     tidy_separators(*menu);
                     // A menu that is never shown is never closed, so `WA_DeleteOnClose` would not
                     // free it.
                     if (menu->isEmpty()) {
                       delete menu;
                       return;
                     }
                     menu->popup(view.mapToGlobal(position));
                   });
}

void offer_developer_tools(QMainWindow& window, QWebEngineView& view) {
  const auto open = [&window, &view] {
    QWebEnginePage* page = view.page();
    if (QWebEnginePage* tools = page->devToolsPage()) {
      // The tools page is created below with its view as parent, which is how an earlier tools
      // window is found again. Closing that window only hides it, so the next request shows the
      // same one.
      if (auto* tools_view = qobject_cast<QWebEngineView*>(tools->parent())) {
        tools_view->show();
        tools_view->raise();
        tools_view->activateWindow();
        return;
      }
    }
    // A top-level window of its own, deleted with the main window.
    auto* tools_view = new QWebEngineView();
    tools_view->setWindowTitle(QStringLiteral("Developer tools"));
    // The view has no parent, which makes it a separate window, so nothing else would delete it
    // along with the main one.
    QObject::connect(&window, &QObject::destroyed, tools_view, &QObject::deleteLater);
    auto* tools = new QWebEnginePage(page->profile(), tools_view);
    tools_view->setPage(tools);
    page->setDevToolsPage(tools);
    tools_view->resize(1000, 700);
    tools_view->show();
  };
  for (const QKeySequence& keys :
       {QKeySequence(Qt::Key_F12), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_I)}) {
    auto* shortcut = new QShortcut(keys, &window);
    QObject::connect(shortcut, &QShortcut::activated, &window, open);
  }
}

namespace {

// Ctrl with the wheel over the page. The engine's render widget, a child of the view that the
// view replaces when the page's process is replaced, gets the wheel events: the filter goes on
// every child the view gets.
class ZoomWheelFilter final : public QObject {
 public:
  ZoomWheelFilter(QWebEngineView& view, std::function<void(ZoomRequest)> zoom)
      : QObject(&view), zoom_(std::move(zoom)) {
    // The view itself is watched for `ChildAdded`; children that already exist sent theirs earlier
    // and are covered by the loop.
    view.installEventFilter(this);
    for (QObject* child : view.children()) {
      if (child->isWidgetType()) child->installEventFilter(this);
    }
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::ChildAdded) {
      QObject* child = static_cast<QChildEvent*>(event)->child();
      // The event can arrive while the child is still being constructed, so only its `QObject`
      // side is used.
      if (child != this && child->isWidgetType()) child->installEventFilter(this);
      return false;
    }
    if (event->type() != QEvent::Wheel) return QObject::eventFilter(watched, event);
    const auto* wheel = static_cast<QWheelEvent*>(event);
    if (!(wheel->modifiers() & Qt::ControlModifier)) return false;
    const int delta = wheel->angleDelta().y();
    // Each event is one step whatever its size: 120 and 15 both zoom in once. A purely sideways
    // turn gives 0 and zooms nothing, but is still consumed.
    if (delta != 0) zoom_(delta > 0 ? ZoomRequest::zoom_in : ZoomRequest::zoom_out);
    return true;  // the page does not scroll meanwhile
  }

 private:
  std::function<void(ZoomRequest)> zoom_;
};

}  // namespace

// `percent` and the handler's return value are both percentages: 125 becomes a factor of 1.25. The
// handler works out the new level and the view only applies it. Without a handler, the starting
// zoom is set and no keys or wheel are connected.
void offer_zoom(QMainWindow& window, QWebEngineView& view, int percent, ZoomHandler handler) {
  // Set before the first load, the zoom holds from the first document on.
  view.setZoomFactor(percent / 100.0);
  if (!handler) return;
  // Each shortcut and the wheel filter get their own copy of this lambda and the handler in it, so
  // the current level has to live outside the handler's by-value captures.
  auto zoom = [&view, handler = std::move(handler)](ZoomRequest request) {
    view.setZoomFactor(handler(request) / 100.0);
  };
  // Ctrl + is Ctrl = on most layouts; both, and the keypad's.
  const std::pair<QKeyCombination, ZoomRequest> keys[] = {
      {Qt::CTRL | Qt::Key_Equal, ZoomRequest::zoom_in},
      {Qt::CTRL | Qt::Key_Plus, ZoomRequest::zoom_in},
      {Qt::CTRL | Qt::SHIFT | Qt::Key_Plus, ZoomRequest::zoom_in},
      {Qt::CTRL | Qt::Key_Minus, ZoomRequest::zoom_out},
      {Qt::CTRL | Qt::Key_0, ZoomRequest::reset},
  };
  for (const auto& [combination, request] : keys) {
    auto* shortcut = new QShortcut(QKeySequence(combination), &window);
    QObject::connect(shortcut, &QShortcut::activated, &window,
                     [zoom, request = request] { zoom(request); });
  }
  new ZoomWheelFilter(view, zoom);
}

}  // namespace velmaris::toolkit::qt
