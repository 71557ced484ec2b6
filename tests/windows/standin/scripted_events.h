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

}  // namespace velmaris::standin
