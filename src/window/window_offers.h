// What the main window offers beyond the web application itself: developer tools, the entries
// of the engine's context menu, and answers to the page's permission requests. Each is a
// fixed table, the same on every backend, so that neither engine's defaults decide.
#pragma once

#include <string_view>

#include "toolkit/window.h"
#include "url/url.h"

namespace velmaris::window {

enum class BuildKind { development, release };

// Developer tools belong to development builds; a shipped program opens none.
[[nodiscard]] bool developer_tools_allowed(BuildKind build);

// The context-menu entries the window keeps: editing, copying a link or an image, back,
// forward and reload, and in a development build also "Save page" and "Inspect". Nothing that
// opens a new window (the shell has one window), and no page source (there is no window to
// show it in).
[[nodiscard]] bool menu_entry_offered(toolkit::MenuEntry entry, BuildKind build);

// Whether the web application may use `feature`: the app origin may show notifications and
// write to the clipboard. Any other feature, and any request of another origin (a foreign
// frame included), is denied without a prompt, as is a request whose origin does not parse.
[[nodiscard]] bool permission_granted(const toolkit::PermissionRequest& request,
                                      const url::Url& app_origin);

}  // namespace velmaris::window
