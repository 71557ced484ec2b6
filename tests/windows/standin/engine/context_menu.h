// The engine's context menu: Qt WebEngine's own menu for what was clicked, offered to the host
// as WebView2's ContextMenuRequested first, then shown with only what the host left.
#pragma once

class QWebEngineView;

namespace velmaris::standin::engine {

class LineLink;

// From now on a right click in `view` asks the host over `link`; both outlive the view's
// menus.
void ask_before_context_menus(QWebEngineView& view, LineLink& link);

}  // namespace velmaris::standin::engine
