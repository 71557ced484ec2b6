#include "context_menu.h"

#include <QAction>
#include <QJsonArray>
#include <QMenu>
#include <QPointer>
#include <QSet>
#include <QWebEngineContextMenuRequest>
#include <QWebEngineView>
#include <memory>
#include <optional>
#include <utility>

#include "line_link.h"

namespace velmaris::standin::engine {

namespace {

// Qt WebEngine's actions by the names WebView2 gives the same entries ("the unlocalized name
// for the ContextMenuItem"), which are what the host filters by.
// https://learn.microsoft.com/en-us/microsoft-edge/webview2/reference/win32/icorewebview2contextmenuitem#get_name
// NOTE: Qt's menu offers entries WebView2's does not have (a new tab, the page's source, the
// media controls); they keep a name in WebView2's manner, which the host does not know, so it
// treats them as entries nobody chose to offer.
std::optional<QString> webview2_name(QWebEnginePage::WebAction action) {
  switch (action) {
    case QWebEnginePage::Back:
      return QStringLiteral("back");
    case QWebEnginePage::Forward:
      return QStringLiteral("forward");
    case QWebEnginePage::Reload:
      return QStringLiteral("reload");
    case QWebEnginePage::Undo:
      return QStringLiteral("undo");
    case QWebEnginePage::Redo:
      return QStringLiteral("redo");
    case QWebEnginePage::Cut:
      return QStringLiteral("cut");
    case QWebEnginePage::Copy:
      return QStringLiteral("copy");
    case QWebEnginePage::Paste:
      return QStringLiteral("paste");
    case QWebEnginePage::PasteAndMatchStyle:
      return QStringLiteral("pasteAndMatchStyle");
    case QWebEnginePage::SelectAll:
      return QStringLiteral("selectAll");
    case QWebEnginePage::OpenLinkInNewWindow:
      return QStringLiteral("openLinkInNewWindow");
    case QWebEnginePage::OpenLinkInNewTab:
      return QStringLiteral("openLinkInNewTab");
    case QWebEnginePage::OpenLinkInNewBackgroundTab:
      return QStringLiteral("openLinkInNewBackgroundTab");
    case QWebEnginePage::CopyLinkToClipboard:
      return QStringLiteral("copyLinkLocation");
    case QWebEnginePage::DownloadLinkToDisk:
      return QStringLiteral("saveLinkAs");
    case QWebEnginePage::CopyImageToClipboard:
      return QStringLiteral("copyImage");
    case QWebEnginePage::CopyImageUrlToClipboard:
      return QStringLiteral("copyImageLocation");
    case QWebEnginePage::DownloadImageToDisk:
      return QStringLiteral("saveImageAs");
    case QWebEnginePage::CopyMediaUrlToClipboard:
      return QStringLiteral("copyMediaLocation");
    case QWebEnginePage::ToggleMediaControls:
      return QStringLiteral("showAllControls");
    case QWebEnginePage::DownloadMediaToDisk:
      return QStringLiteral("saveMediaAs");
    case QWebEnginePage::InspectElement:
      return QStringLiteral("inspectElement");
    case QWebEnginePage::ExitFullScreen:
      return QStringLiteral("exitFullScreen");
    case QWebEnginePage::SavePage:
      return QStringLiteral("saveAs");
    case QWebEnginePage::ViewSource:
      return QStringLiteral("viewPageSource");
    default:
      return std::nullopt;
  }
}

// The name of a menu action as WebView2 would name its entry: one of the page's actions, or
// nothing (an entry of Qt's own, such as a spelling suggestion).
std::optional<QString> name_of(const QWebEnginePage& page, const QAction* action) {
  for (int value = 0; value < QWebEnginePage::WebActionCount; ++value) {
    const auto web_action = static_cast<QWebEnginePage::WebAction>(value);
    if (page.action(web_action) == action) return webview2_name(web_action);
  }
  return std::nullopt;
}

// Separators left at either end or doubled once entries between them are gone.
void tidy_separators(QMenu& menu) {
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

// The menu's entries as the stand-in's script writes a menu: names, "-" for a separator.
QJsonArray describe(const QWebEnginePage& page, const QMenu& menu) {
  QJsonArray items;
  for (const QAction* action : menu.actions()) {
    if (action->isSeparator()) {
      items.append(QStringLiteral("-"));
    } else if (const auto name = name_of(page, action)) {
      items.append(*name);
    }
  }
  return items;
}

// The stand-in hears what the user sees, so that a check can tell the menu is up, and when
// it has gone, before it clicks again.
// The menu deletes itself once closed.
void show(QWebEngineView& view, LineLink& link, std::unique_ptr<QMenu> owned,
          const QPoint& position) {
  QMenu& menu = *owned.release();
  menu.setAttribute(Qt::WA_DeleteOnClose);
  const QPointer<LineLink> alive(&link);
  QObject::connect(&menu, &QMenu::aboutToHide, &link, [alive] {
    if (alive)
      alive->send(QJsonObject{{QStringLiteral("event"), QStringLiteral("contextMenuClosed")}});
  });
  link.send(QJsonObject{{QStringLiteral("event"), QStringLiteral("contextMenuShown")},
                        {QStringLiteral("items"), describe(*view.page(), menu)}});
  menu.popup(view.mapToGlobal(position));
}

// ContextMenuRequested "is raised when a context menu is requested by the user and the
// content inside WebView hasn't disabled context menus". The host may remove entries from
// MenuItems; with Handled FALSE "the WebView shows the context menu" with what is left, with
// Handled TRUE it shows none. The menu waits for the answer, deferrals included.
// https://learn.microsoft.com/en-us/microsoft-edge/webview2/reference/win32/icorewebview2_11#add_contextmenurequested
// https://learn.microsoft.com/en-us/microsoft-edge/webview2/reference/win32/icorewebview2contextmenurequestedeventargs#put_handled
// https://learn.microsoft.com/en-us/microsoft-edge/webview2/reference/win32/icorewebview2contextmenurequestedeventargs#getdeferral
void open_menu(QWebEngineView& view, LineLink& link, const QPoint& position) {
  QWebEnginePage& page = *view.page();
  std::unique_ptr<QMenu> menu(view.createStandardContextMenu());
  const QWebEngineContextMenuRequest* request = view.lastContextMenuRequest();
  QJsonObject question{{QStringLiteral("event"), QStringLiteral("contextMenuRequested")},
                       {QStringLiteral("items"), describe(page, *menu)},
                       {QStringLiteral("x"), position.x()},
                       {QStringLiteral("y"), position.y()}};
  if (request != nullptr) {
    question.insert(QStringLiteral("linkUri"), request->linkUrl().toString(QUrl::FullyEncoded));
  }
  const auto answer = link.ask(question, kAnswerTimeoutMs);
  if (answer && (!answer->value(QStringLiteral("handled")).isBool() ||
                 !answer->value(QStringLiteral("items")).isArray())) {
    link.fail(QStringLiteral("answer: needs a bool handled and an array items"));
    return;
  }
  // Late: shown as the engine offered it, as if nobody had handled it.
  if (!answer) {
    show(view, link, std::move(menu), position);
    return;
  }
  if (answer->value(QStringLiteral("handled")).toBool()) {
    return;
  }
  QSet<QString> left;
  for (const QJsonValue& item : answer->value(QStringLiteral("items")).toArray()) {
    if (item.isString()) left.insert(item.toString());
  }
  for (QAction* action : menu->actions()) {
    if (action->isSeparator()) continue;
    const auto name = name_of(page, action);
    if (!name || !left.contains(*name)) menu->removeAction(action);
  }
  tidy_separators(*menu);
  if (menu->isEmpty()) {
    return;
  }
  show(view, link, std::move(menu), position);
}

}  // namespace

void ask_before_context_menus(QWebEngineView& view, LineLink& link) {
  view.setContextMenuPolicy(Qt::CustomContextMenu);
  QObject::connect(&view, &QWidget::customContextMenuRequested, &link,
                   [&view, &link](const QPoint& position) { open_menu(view, link, position); });
}

}  // namespace velmaris::standin::engine
