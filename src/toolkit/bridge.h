// The page bridge, portable part: the per-run key, the script that gives top-level documents
// `window.velmaris.invoke(command, args)`, and the handling of one message from a page.
//
// A backend supplies the transport (a JavaScript `connect` function, see bridge_script.js),
// injects `PageBridge::script` into every top-level document before the page's own scripts,
// and hands each message text to `PageBridge::handle` together with the sender's address as
// the web view reports it. Whatever the page writes into a message about its origin is never
// read. Qt WebEngine: qt/page_bridge_qt.cpp (a QWebChannel object; the sender is the page's
// url()). WebView2: win32/webview_host.cpp (chrome.webview's web messages, the transport in
// `webview2_bridge_transport`; the sender is the event's Source).
//
// Both transports hand over the page's text as it is, so the limits of `bridge_message_limits`
// (toolkit/input_limits.h) are applied here, for both, before anything parses the message.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "base/error.h"
#include "toolkit/backend.h"
#include "toolkit/json_limits.h"

namespace velmaris::toolkit {

// The bridge's own request for the data of a result channel. It passes the permission gate
// without grant rows. This bridge hands every answer back in its reply, so it keeps no
// channels and the request ends as "not found".
inline constexpr std::string_view kChannelDataCommand = "plugin:__bridge|fetch_channel_data";

// The answers to a request with the key whose command or arguments cannot be a command's.
inline constexpr std::string_view kCommandNotText = "the command must be a string";
inline constexpr std::string_view kArgsNotObject = "the arguments must be an object";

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

// A message with the right key that goes past a limit. It is answered with `error` and read no
// further than its top-level members.
struct BridgeRefusal {
  std::uint64_t id = 0;
  std::string error;
};

// What one message amounts to: nothing (dropped without an answer), a request, or a refusal.
using BridgeMessage = std::variant<std::monostate, BridgeRequest, BridgeRefusal>;

// The error text of a request past `limit`; it names the limit and its number.
[[nodiscard]] std::string limit_refusal(JsonLimit limit);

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
  // (malformed, ambiguous, or without the right key); otherwise the reply text for the page.
  [[nodiscard]] std::optional<std::string> handle(std::string_view message,
                                                  const BridgeSender& sender,
                                                  const PageRequestHandler& on_request) const;

  // Reads one message:
  // - dropped when it is not a JSON object carrying this bridge's key as its "key" member, when
  //   any object in it names a member twice (JSON.stringify never does, and parsers disagree on
  //   which one counts), or when it is malformed;
  // - refused when it carries the key but goes past `bridge_message_limits`; the refusal
  //   answers the top-level "id", and without a readable one the message is dropped. Only the
  //   first `max_bytes` bytes of such a message are read, so its key and id must lie there (the
  //   bridge script sends them first);
  // - dropped when its "id" is not an unsigned integer, and otherwise refused when "command"
  //   is not a string or "args" is there and not an object;
  // - otherwise the request, whose arguments are "{}" when "args" is missing.
  [[nodiscard]] BridgeMessage read_message(std::string_view message) const;

 private:
  explicit PageBridge(std::string key) : key_(std::move(key)) {}
  std::string key_;
};

// The reply text for request `id`: {"id":…,"ok":true,"value":…} or {"id":…,"ok":false,"error":…}.
[[nodiscard]] std::string bridge_reply(std::uint64_t id, const PageReply& reply);

}  // namespace velmaris::toolkit
