// Events raised from values rather than from a script line: the scripted events and the
// engine's lines both raise them.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "com_object.h"
#include "json.h"
#include "webview.h"

namespace velmaris::standin {

// WebMessageReceived from the document at `source`: `json` is the message as JSON, `string`
// the message when it is a string. Its outcome is in the transcript once the handlers return.
void raise_web_message(const ComPtr<WebView>& webview, const std::wstring& source,
                       const std::wstring& json, std::optional<std::wstring> string);
// NewWindowRequested for `uri`; `outcome` follows once the handlers have returned and every
// deferral is complete, with whether the runtime is to open a popup (nobody handled it).
void raise_new_window(const ComPtr<WebView>& webview, const std::wstring& uri, bool user_initiated,
                      std::function<void(bool popup)> outcome);
// ProcessFailed of the kind named as in CoreWebView2ProcessFailedKind; an unknown name is
// written to the transcript as an error.
void raise_process_failed_named(const ComPtr<WebView>& webview, const std::string& name);
// PermissionRequested from the document or frame at `uri` for the kind named as in
// CoreWebView2PermissionKind; `outcome` follows once the handlers have returned and every
// deferral is complete, with the state they left: "allow", "deny" or "default" (an unknown
// kind is written to the transcript as an error and is "default").
void raise_permission(const ComPtr<WebView>& webview, const std::wstring& uri,
                      const std::string& kind_name, bool user_initiated,
                      std::function<void(std::string_view state)> outcome);
// ContextMenuRequested with the menu `items` (as a script writes a menu); `outcome` follows
// once the handlers have returned and every deferral is complete, with whether they handled
// it and the entries they left, written as `items` is.
void raise_context_menu(const ComPtr<WebView>& webview, const Json& items,
                        std::function<void(bool handled, const Json& left)> outcome);

}  // namespace velmaris::standin
