// What the engine offers by itself on a Qt window, as the window's options say: developer
// tools, the entries of the context menu and the answers to the page's permission requests.
#pragma once

#include <QMainWindow>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <vector>

#include "toolkit/window.h"

namespace velmaris::toolkit::qt {

// The toolkit's name of a page action in the engine's context menu.
[[nodiscard]] MenuEntry menu_entry_of(QWebEnginePage::WebAction action);

// The web features a feature request of the engine stands for: all of them must be granted.
[[nodiscard]] std::vector<WebFeature> web_features_of(QWebEnginePage::Feature feature);

// Answers each permission request of `page` at once, without a prompt: granted only when
// `handler` grants every web feature it stands for; denied without a handler.
void answer_permission_requests(QWebEnginePage& page, PermissionHandler handler);

// The page may write to the clipboard (on a user gesture, as the engine requires) while its
// document's origin is one `handler` grants clipboard writing, and read it only where it grants
// clipboard reading; nothing without a handler. Qt WebEngine 6.4 asks no permission for either:
// the page's settings decide, and they follow each document the page shows.
void offer_clipboard(QWebEnginePage& page, const PermissionHandler& handler);

// The view's context menu becomes the engine's own with only the entries `filter` keeps
// (entries the toolkit cannot name are asked about as `MenuEntry::other`).
void filter_context_menu(QWebEngineView& view, MenuEntryFilter filter);

// F12 and Ctrl+Shift+I open the page's developer tools in a window of their own, which goes
// away with `window`.
void offer_developer_tools(QMainWindow& window, QWebEngineView& view);

// The page starts at `percent`; Ctrl +, Ctrl −, Ctrl 0 and Ctrl with the wheel ask `handler`
// for the new zoom. Without a handler the view keeps the engine's own (no zoom keys).
void offer_zoom(QMainWindow& window, QWebEngineView& view, int percent, ZoomHandler handler);

}  // namespace velmaris::toolkit::qt
