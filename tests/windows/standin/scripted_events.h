// The events a test's script can raise, one function each (the table is in script_runner.cpp).
// Each gets the web view and its script line and calls `done` once the event's outcome has
// been written to the transcript; the next line waits for that.
#pragma once

#include <functional>

#include "com_object.h"
#include "json.h"
#include "webview.h"

namespace velmaris::standin {

using Done = std::function<void()>;
using ScriptedEvent = void (*)(const ComPtr<WebView>& webview, const Json& line, Done done);

// {"event":"NavigationStarting","uri":…,"userInitiated":bool,"redirected":bool,
//  "redirects":[uri,…]}: a navigation the page starts; each address of "redirects" is a
// server redirect that follows unless the navigation was cancelled.
void raise_navigation_starting(const ComPtr<WebView>& webview, const Json& line, Done done);
// {"event":"NewWindowRequested","uri":…,"userInitiated":bool}
void raise_new_window_requested(const ComPtr<WebView>& webview, const Json& line, Done done);
// {"event":"DownloadStarting","uri":…,"suggestedPath":…,"content":…,"interrupt":bool}
void raise_download_starting(const ComPtr<WebView>& webview, const Json& line, Done done);
// {"event":"WebMessageReceived","source":…,"json":…}: a string "json" is the message string
// exactly as given; any other value is the message as JSON. "source" defaults to the
// document shown.
void raise_web_message_received(const ComPtr<WebView>& webview, const Json& line, Done done);
// {"event":"NavigationCompleted","uri":…,"success":bool,"webErrorStatus":…,"httpStatusCode":N}:
// a navigation of the page to "uri" that ends so instead of loading (unless cancelled). Without
// "uri" it sets how every later navigation, whoever starts it, ends: all fail so (the
// application cannot be reached), or with "success":true they load again. "webErrorStatus" is a
// COREWEBVIEW2_WEB_ERROR_STATUS by number or by its name in CoreWebView2WebErrorStatus
// ("CannotConnect"); "httpStatusCode" defaults to 0, no HTTP answer.
void raise_navigation_completed(const ComPtr<WebView>& webview, const Json& line, Done done);
// {"event":"ProcessFailed","kind":…}: a process of the runtime failed; "kind" is a
// COREWEBVIEW2_PROCESS_FAILED_KIND by its name in CoreWebView2ProcessFailedKind
// ("RenderProcessExited"). After "BrowserProcessExited" the web view is closed.
void raise_process_failed(const ComPtr<WebView>& webview, const Json& line, Done done);

// {"event":"PermissionRequested","uri":…,"kind":…,"userInitiated":bool}: the page, or a frame
// of "uri", asks for a permission; "kind" is a COREWEBVIEW2_PERMISSION_KIND by its name in
// CoreWebView2PermissionKind ("Notifications", "Camera", "ClipboardRead").
void raise_permission_requested(const ComPtr<WebView>& webview, const Json& line, Done done);
// {"event":"ContextMenuRequested","items":[…]}: the user asks for the context menu, whose
// entries are named as the runtime names them ("copyLinkLocation"); "-" is a separator and
// {"submenu":name,"items":[…]} a submenu.
void raise_context_menu_requested(const ComPtr<WebView>& webview, const Json& line, Done done);

}  // namespace velmaris::standin
