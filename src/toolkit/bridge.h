// The page bridge, portable part: the per-run key, the script that gives top-level documents
// `window.velmaris.invoke(command, args)`, and the handling of one message from a page.
//
// A backend supplies the transport (a JavaScript `connect` function, see bridge_script.js),
// injects `PageBridge::script` into every top-level document before the page's own scripts,
// and hands each message text to `PageBridge::handle` together with the sender's address as
// the web view reports it. Whatever the page writes into a message about its origin is never
// read. Qt WebEngine: qt/page_bridge_qt.cpp (a QWebChannel object; the sender is the page's
// url()). WebView2 carries the same texts with its web messages:
//   connect: function (receive) {
//              var view = window.chrome && window.chrome.webview;
//              if (!view) return null;
//              view.addEventListener('message', function (e) { receive(e.data); });
//              return function (text) { view.postMessage(text); };
//            }
//   WebMessageReceived: the text from TryGetWebMessageAsString, the sender from the event's
//   Source; a reply goes back with PostWebMessageAsString.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "toolkit/backend.h"

namespace velmaris::toolkit {

// The bridge's own request for the data of a result channel. It passes the permission gate
// without grant rows. This bridge hands every answer back in its reply, so it keeps no
// channels and the request ends as "not found".
inline constexpr std::string_view kChannelDataCommand = "plugin:__bridge|fetch_channel_data";

// Where a message came from, as the backend knows it (never as the page claims it).
struct BridgeSender {
  std::string window_label;
  std::string webview_label;
  std::string address;  // the top-level document's address reported by the web view
};

// A request that carried the right key, read from a message.
struct BridgeRequest {
  std::uint64_t id = 0;
  std::string command;
  std::string args_json;  // a JSON object
};

class PageBridge {
 public:
  // A bridge with a fresh key from the system's random source.
  [[nodiscard]] static Result<PageBridge> create();
  // A bridge with a given key; for tests.
  [[nodiscard]] static PageBridge with_key(std::string key) { return PageBridge(std::move(key)); }

  [[nodiscard]] const std::string& key() const { return key_; }

  // The document-start script for top-level documents. `connect_js` is the backend's transport:
  // a JavaScript function expression `function (receive) { ...; return send; }`.
  [[nodiscard]] std::string script(std::string_view connect_js) const;

  // One message from a page. Nothing when the message must be dropped without an answer
  // (malformed, or without the right key); otherwise the reply text for the page.
  [[nodiscard]] std::optional<std::string> handle(std::string_view message,
                                                  const BridgeSender& sender,
                                                  const PageRequestHandler& on_request) const;

  // The request inside a message, if it carries this bridge's key and is well formed.
  [[nodiscard]] std::optional<BridgeRequest> read_request(std::string_view message) const;

 private:
  explicit PageBridge(std::string key) : key_(std::move(key)) {}
  std::string key_;
};

// The reply text for request `id`: {"id":…,"ok":true,"value":…} or {"id":…,"ok":false,"error":…}.
[[nodiscard]] std::string bridge_reply(std::uint64_t id, const PageReply& reply);

}  // namespace velmaris::toolkit
