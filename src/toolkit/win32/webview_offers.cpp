/*
 * Trims a WebView2 context menu to the entries a caller's filter accepts, and translates the
 * runtime's menu names and permission kinds into the toolkit's own enums. The menu is edited in
 * place: one backward pass removes refused entries, descending into submenus by mutual recursion,
 * then a forward pass clears separators left without a purpose. Failures of the runtime's calls
 * travel up as errors and end the work at once, so removals made before a failure stay made. Names
 * and kinds without a counterpart become `other` instead of failing.
 */
#include "toolkit/win32/webview_offers.h"

#include <array>
#include <utility>

#include "toolkit/win32/com.h"

namespace velmaris::toolkit::win32 {

namespace {

// The runtime names an entry after its English label in lower camel case.
// https://learn.microsoft.com/en-us/dotnet/api/microsoft.web.webview2.core.corewebview2contextmenuitem.name
constexpr std::array<std::pair<std::wstring_view, MenuEntry>, 24> kMenuNames{{
    {L"undo", MenuEntry::undo},
    {L"redo", MenuEntry::redo},
    {L"cut", MenuEntry::cut},
    {L"copy", MenuEntry::copy},
    {L"paste", MenuEntry::paste},
    {L"pasteAndMatchStyle", MenuEntry::paste_and_match_style},
    {L"selectAll", MenuEntry::select_all},
    {L"copyLinkLocation", MenuEntry::copy_link},
    {L"copyImage", MenuEntry::copy_image},
    {L"copyImageLocation", MenuEntry::copy_image_address},
    {L"back", MenuEntry::back},
    {L"forward", MenuEntry::forward},
    {L"reload", MenuEntry::reload},
    {L"openLinkInNewWindow", MenuEntry::open_link_in_new_window},
    {L"openImageInNewWindow", MenuEntry::open_link_in_new_window},
    {L"openLinkInNewTab", MenuEntry::open_link_in_new_tab},
    {L"saveLinkAs", MenuEntry::save_link},
    {L"saveImageAs", MenuEntry::save_image},
    {L"saveMediaAs", MenuEntry::save_image},
    {L"saveAs", MenuEntry::save_page},
    {L"viewPageSource", MenuEntry::view_page_source},
    {L"viewSource", MenuEntry::view_page_source},
    {L"inspectElement", MenuEntry::inspect},
    {L"inspect", MenuEntry::inspect},
}};

// The initial value of `kind` never stands in for an answer: it is returned only after get_Kind
// has succeeded.
Result<COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND> kind_of(ICoreWebView2ContextMenuItem& item) {
  COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND kind = COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_COMMAND;
  if (auto status = check(item.get_Kind(&kind), "context-menu entry kind"); !status) {
    return std::unexpected(status.error());
  }
  return kind;
}

Result<UINT32> count_of(ICoreWebView2ContextMenuItemCollection& items) {
  UINT32 count = 0;
  if (auto status = check(items.get_Count(&count), "context-menu entries"); !status) {
    return std::unexpected(status.error());
  }
  return count;
}

Result<ComPtr<ICoreWebView2ContextMenuItem>> item_at(ICoreWebView2ContextMenuItemCollection& items,
                                                     UINT32 index) {
  ComPtr<ICoreWebView2ContextMenuItem> item;
  if (auto status = check(items.GetValueAtIndex(index, item.GetAddressOf()), "context-menu entry");
      !status) {
    return std::unexpected(status.error());
  }
  // A call that succeeds but hands back no object counts as a failure too, so callers may
  // dereference the result without a null check of their own.
  if (!item) return fail("context-menu entry: none at its index");
  return item;
}

// Whether the entry stays; a submenu is filtered first and stays while it holds something.
Result<bool> keeps(ICoreWebView2ContextMenuItem& item, COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND kind,
                   const MenuEntryFilter& filter) {
  // The filter is not asked about the submenu entry itself, only about what is inside it.
  if (kind == COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_SUBMENU) {
    ComPtr<ICoreWebView2ContextMenuItemCollection> children;
    if (auto status = check(item.get_Children(children.GetAddressOf()), "context submenu");
        !status) {
      return std::unexpected(status.error());
    }
    if (!children) return false;
    if (auto status = filter_menu_items(*children.Get(), filter); !status) {
      return std::unexpected(status.error());
    }
    // Counted after filtering, which also strips stray separators: a submenu reduced to separators
    // alone counts 0 and is dropped by the caller.
    auto left = count_of(*children.Get());
    if (!left) return std::unexpected(left.error());
    return *left > 0;
  }
  CoTaskString name;
  if (auto status = check(item.get_Name(name.put()), "context-menu entry name"); !status) {
    return std::unexpected(status.error());
  }
  // An entry with an unlisted name still reaches the filter, as MenuEntry::other, so the filter
  // decides its fate as well.
  return filter(menu_entry_named(name.view()));
}

}  // namespace

// Compares exactly, case included: "saveMediaAs" gives save_image, while "SaveMediaAs" would give
// other.
MenuEntry menu_entry_named(std::wstring_view name) {
  for (const auto& [known, entry] : kMenuNames) {
    if (known == name) return entry;
  }
  return MenuEntry::other;
}

// https://learn.microsoft.com/en-us/microsoft-edge/webview2/reference/win32/webview2-idl#corewebview2_permission_kind
std::vector<WebFeature> web_features_of(COREWEBVIEW2_PERMISSION_KIND kind) {
  switch (kind) {
    case COREWEBVIEW2_PERMISSION_KIND_MICROPHONE:
      return {WebFeature::microphone};
    case COREWEBVIEW2_PERMISSION_KIND_CAMERA:
      return {WebFeature::camera};
    case COREWEBVIEW2_PERMISSION_KIND_GEOLOCATION:
      return {WebFeature::geolocation};
    case COREWEBVIEW2_PERMISSION_KIND_NOTIFICATIONS:
      return {WebFeature::notifications};
    case COREWEBVIEW2_PERMISSION_KIND_CLIPBOARD_READ:
      return {WebFeature::clipboard_read};
    case COREWEBVIEW2_PERMISSION_KIND_MIDI_SYSTEM_EXCLUSIVE_MESSAGES:
      return {WebFeature::midi};
    // Kinds not listed above are still reported, as `other`, so the result always holds exactly
    // one feature.
    default:
      return {WebFeature::other};
  }
}

Status filter_menu_items(ICoreWebView2ContextMenuItemCollection& items,
                         const MenuEntryFilter& filter) {
  auto count = count_of(items);
  if (!count) return std::unexpected(count.error());
  // Backwards, so that a removal leaves the indexes still to visit as they were.
  for (UINT32 index = *count; index-- > 0;) {
    auto item = item_at(items, index);
    if (!item) return std::unexpected(item.error());
    auto kind = kind_of(*item->Get());
    if (!kind) return std::unexpected(kind.error());
    // Separators are left for the second pass, since which of them are superfluous is known only
    // once the refused entries are gone.
    if (*kind == COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_SEPARATOR) continue;
    auto kept = keeps(*item->Get(), *kind, filter);
    if (!kept) return std::unexpected(kept.error());
    if (!*kept) {
      if (auto status = check(items.RemoveValueAtIndex(index), "remove a context-menu entry");
          !status) {
        return status;
      }
    }
  }
  // Separators at either end, or next to another, separate nothing any more.
  count = count_of(items);
  if (!count) return std::unexpected(count.error());
  // Starting as true makes a leading separator look like a repeated one, so the same test removes
  // both.
  bool previous_separates = true;  // the start of the menu
  for (UINT32 index = 0; index < *count;) {
    auto item = item_at(items, index);
    if (!item) return std::unexpected(item.error());
    auto kind = kind_of(*item->Get());
    if (!kind) return std::unexpected(kind.error());
    const bool separator = *kind == COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_SEPARATOR;
    if (separator && previous_separates) {
      if (auto status = check(items.RemoveValueAtIndex(index), "remove a context-menu separator");
          !status) {
        return status;
      }
      // The next entry has moved into this index, so the count shrinks and the index stays. For
      // separator, copy, separator, separator, inspect, separator, the loop removes the first and
      // the fourth, leaving copy, separator, inspect, separator; the step after the loop takes the
      // last.
      --*count;
      continue;
    }
    previous_separates = separator;
    ++index;
  }
  // No two separators are left next to each other: at most one ends the menu.
  if (previous_separates && *count > 0) {
    // The count is above 0 here, so the subtraction cannot wrap; an emptied menu also arrives with
    // `previous_separates` still true.
    return check(items.RemoveValueAtIndex(*count - 1), "remove a context-menu separator");
  }
  return {};
}

}  // namespace velmaris::toolkit::win32
