// What the runtime offers by itself in a WebView2 web view, translated for the window's
// options: the names of its context-menu entries and its permission kinds in the toolkit's
// words, and the context menu with only the entries the filter keeps.
#pragma once

#include <string_view>
#include <vector>

#include "base/error.h"
#include "toolkit/win32/webview2.h"
#include "toolkit/window.h"

namespace velmaris::toolkit::win32 {

// The toolkit's name of a context-menu entry by its unlocalized name ("copyLinkLocation").
[[nodiscard]] MenuEntry menu_entry_named(std::wstring_view name);

// The web features a permission request of the runtime stands for: all must be granted.
[[nodiscard]] std::vector<WebFeature> web_features_of(COREWEBVIEW2_PERMISSION_KIND kind);

// Removes from `items`, and from its submenus, every entry `filter` does not keep, then the
// separators and submenus left with nothing to separate or hold.
[[nodiscard]] Status filter_menu_items(ICoreWebView2ContextMenuItemCollection& items,
                                       const MenuEntryFilter& filter);

}  // namespace velmaris::toolkit::win32
