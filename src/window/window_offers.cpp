#include "window/window_offers.h"

namespace velmaris::window {

bool developer_tools_allowed(BuildKind build) { return build == BuildKind::development; }

bool menu_entry_offered(toolkit::MenuEntry entry, BuildKind build) {
  using enum toolkit::MenuEntry;
  switch (entry) {
    case undo:
    case redo:
    case cut:
    case copy:
    case paste:
    case paste_and_match_style:
    case select_all:
    case copy_link:
    case copy_image:
    case copy_image_address:
    case back:
    case forward:
    case reload:
      return true;
    // A saved page is a developer's aid; a user's statements and course material are printed.
    case save_page:
      return build == BuildKind::development;
    case inspect:
      return developer_tools_allowed(build);
    // The shell has one window: a request for another would be answered with nothing.
    case open_link_in_new_window:
    case open_link_in_new_tab:
    // Saving a link or an image bypasses the download policy's naming and placing.
    case save_link:
    case save_image:
    // The source would need a window of its own.
    case view_page_source:
    // An entry the backend cannot name is one nobody has chosen to offer.
    case other:
      return false;
  }
  return false;
}

bool permission_granted(const toolkit::PermissionRequest& request, const url::Url& app_origin) {
  auto origin = url::parse(request.origin_address);
  if (!origin || !url::same_origin(*origin, app_origin)) return false;
  using enum toolkit::WebFeature;
  switch (request.feature) {
    // Price alerts and course reminders; copying figures out of the application.
    case notifications:
    case clipboard_write:
      return true;
    // Reading the clipboard would show the page whatever the user copied anywhere else.
    case clipboard_read:
    case camera:
    case microphone:
    case geolocation:
    case midi:
    case screen_capture:
    case pointer_lock:
    case other:
      return false;
  }
  return false;
}

}  // namespace velmaris::window
