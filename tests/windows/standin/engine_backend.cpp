/*
 * Carries a web view's requests to the browser engine as JSON lines and turns the engine's lines
 * into events, transcript entries and answers. The link opened by start hands incoming lines to
 * handle, which expects a hello first and reads the fields of later lines through Fields; a line
 * that breaks the protocol ends in lose. Where the engine asks a question, the answer carries its
 * number back, directly for a navigation and from a callback for the other kinds. Script handlers
 * wait in scripts_ for a result or the loss of the engine. Once lost_ is set and link_ is gone,
 * lines are ignored and requests dropped.
 */
#include "engine_backend.h"

#include <optional>
#include <utility>

#include "navigation.h"
#include "navigation_args.h"
#include "raised_events.h"
#include "text.h"
#include "webview.h"

namespace velmaris::standin {

namespace {

// The protocol's version, in the engine's first line.
constexpr int kProtocol = 1;

// The fields of an engine line, checked: a field that is missing or of another type breaks
// the protocol.
class Fields {
 public:
  // Keeps a reference, not a copy, so the line must outlive this reader.
  explicit Fields(const Json& line) : line_(line) {}
  [[nodiscard]] bool ok() const { return ok_; }
  // A failed read gives a harmless default and is remembered, so a caller can read all its fields
  // in a row and test ok() once, before it uses the values.
  std::string text(const char* key) {
    const auto found = line_.find(key);
    if (found == line_.end() || !found->is_string()) return miss(key), std::string();
    return found->get<std::string>();
  }
  // Absence is allowed here, but a value of another type still breaks the protocol, because text()
  // then records the miss.
  std::optional<std::string> optional_text(const char* key) {
    const auto found = line_.find(key);
    if (found == line_.end()) return std::nullopt;
    return text(key);
  }
  bool flag(const char* key) {
    const auto found = line_.find(key);
    if (found == line_.end() || !found->is_boolean()) return miss(key), false;
    return found->get<bool>();
  }
  // Only JSON integers pass: 1 is accepted, while 1.0 and "1" count as missing. The 0 returned on
  // a miss cannot be told from a real 0 without ok().
  std::int64_t number(const char* key) {
    const auto found = line_.find(key);
    if (found == line_.end() || !found->is_number_integer()) return miss(key), 0;
    return found->get<std::int64_t>();
  }
  [[nodiscard]] const std::string& missing() const { return missing_; }

 private:
  // Keeps the first key that failed: a navigationStarting line lacking both uri and redirected is
  // reported as "navigationStarting without uri".
  void miss(const char* key) {
    if (ok_) missing_ = key;
    ok_ = false;
  }
  const Json& line_;
  bool ok_ = true;
  std::string missing_;
};

}  // namespace

// The web view is referred to, not owned, and nothing is sent or received until start. The link
// must not be null, since start uses it unchecked.
EngineBackend::EngineBackend(WebView& webview, std::unique_ptr<EngineLink> link)
    : webview_(webview), link_(std::move(link)) {}

// A shared_ptr must already own this object, so this cannot be called from the constructor: the
// weak pointer would be empty and each line silently dropped. Holding only weak pointers, the
// link's callbacks do not keep the backend alive.
void EngineBackend::start() {
  const std::weak_ptr<EngineBackend> weak = weak_from_this();
  link_->start(EngineLink::Handlers{
      .line =
          [weak](const Json& line) {
            if (const auto self = weak.lock()) self->handle(line);
          },
      .lost =
          [weak](const std::string& reason) {
            if (const auto self = weak.lock()) self->lose(reason);
          },
  });
}

// lost_ is set before the link goes, so that anything the link still reports while closing is
// ignored by handle and lose. Unlike lose, this writes nothing to the transcript and calls no
// script handler.
void EngineBackend::shutdown() {
  lost_ = true;
  link_.reset();
}

// Only the first loss counts: later calls return at once, so the transcript holds one reason and
// no script handler is ended twice.
void EngineBackend::lose(const std::string& reason) {
  if (lost_) return;
  lost_ = true;
  webview_.runtime()->transcript.write(Json{{"engine", "lost"}, {"reason", reason}});
  // No result will come: the scripts still waiting for one end unsuccessfully, so that
  // nothing waits for the engine.
  for (auto& [id, handler] : std::exchange(scripts_, {})) {
    // Posted rather than called here, so that host code does not run in the middle of the loss,
    // while link_ is still set.
    webview_.runtime()->tasks->post(
        [handler = std::move(handler)] { (void)handler->Invoke(E_ABORT, nullptr); });
  }
  // A broken line ends the connection too; the engine then serves its next web view.
  link_.reset();
}

// link_ is null after a loss or a shutdown; the request is then dropped without an error. The
// other senders below do the same.
void EngineBackend::navigate(const std::wstring& uri) {
  if (link_) link_->send(Json{{"op", "navigate"}, {"uri", to_utf8(uri)}});
}

// The caller's op becomes the operation name on the wire as it is, with no check here.
void EngineBackend::history(const char* op) {
  if (link_) link_->send(Json{{"op", op}});
}

void EngineBackend::execute_script(std::uint64_t id, const std::wstring& script,
                                   ComPtr<ICoreWebView2ExecuteScriptCompletedHandler> handler) {
  // Without a link nothing is stored: no result could come, and lose has already emptied the map.
  if (!link_) return;
  // Stored before sending, so that the result finds it. A null handler is not stored, and its
  // scriptResult is later ignored as an unknown id.
  if (handler) scripts_.emplace(id, std::move(handler));
  link_->send(Json{{"op", "executeScript"}, {"id", id}, {"script", to_utf8(script)}});
}

void EngineBackend::add_script(std::uint64_t id, const std::wstring& script) {
  if (link_) link_->send(Json{{"op", "addScript"}, {"id", id}, {"script", to_utf8(script)}});
}

void EngineBackend::post_message_string(const std::wstring& message) {
  if (link_) link_->send(Json{{"op", "postMessage"}, {"string", to_utf8(message)}});
}

// Shares its op with post_message_string; the key tells the two apart. The JSON travels as text
// inside a string, so {"a":1} is sent as "{\"a\":1}" and is not parsed here.
void EngineBackend::post_message_json(const std::wstring& json) {
  if (link_) link_->send(Json{{"op", "postMessage"}, {"json", to_utf8(json)}});
}

void EngineBackend::user_agent(const std::wstring& value) {
  if (link_) link_->send(Json{{"op", "userAgent"}, {"value", to_utf8(value)}});
}

void EngineBackend::handle(const Json& line) {
  if (lost_) return;
  // The handlers may let go of the web view; it stays until this line is done.
  const ComPtr<WebView> keep(&webview_);
  // Host code called below may drop the last outside reference to this backend; this one keeps
  // members such as link_ and scripts_ valid until the line is done.
  const auto self = shared_from_this();
  Fields fields(line);
  const std::string event = fields.text("event");
  if (!hello_) {
    // number() is read only for a hello. A missing protocol gives 0, which differs from 1, so it
    // is refused like a wrong version. A second hello later on ends as an unknown event.
    if (event != "hello" || fields.number("protocol") != kProtocol) {
      return lose("the engine does not speak protocol " + std::to_string(kProtocol));
    }
    hello_ = true;
    return;
  }
  if (event == "navigationStarting") {
    const auto question = fields.number("question");
    const auto id = static_cast<std::uint64_t>(fields.number("navigationId"));
    const std::wstring uri = to_wide(fields.text("uri"));
    const bool user_initiated = fields.flag("userInitiated");
    const bool redirected = fields.flag("redirected");
    if (!fields.ok()) return lose("navigationStarting without " + fields.missing());
    // The engine holds the navigation until this answer: Cancel is honoured before it goes on.
    const bool cancel = raise_navigation_starting(webview_, uri, user_initiated, redirected, id);
    // Tested again because a handler may have shut the backend down while the event was raised.
    if (link_) link_->send(Json{{"op", "answer"}, {"question", question}, {"cancel", cancel}});
  } else if (event == "newWindowRequested") {
    const auto question = fields.number("question");
    const std::wstring uri = to_wide(fields.text("uri"));
    const bool user_initiated = fields.flag("userInitiated");
    if (!fields.ok()) return lose("newWindowRequested without " + fields.missing());
    // The engine holds the request until the answer, which waits for the host's deferrals.
    const std::weak_ptr<EngineBackend> weak = weak_from_this();
    // The callback may run long after this line, with other lines handled in between. The question
    // number ties the answer to its request, and the weak pointer lets the answer lapse if the
    // backend has gone.
    raise_new_window(keep, uri, user_initiated, [weak, question](bool popup) {
      const auto self = weak.lock();
      if (self && self->link_) {
        self->link_->send(Json{{"op", "answer"}, {"question", question}, {"popup", popup}});
      }
    });
  } else if (event == "permissionRequested") {
    const auto question = fields.number("question");
    const std::wstring uri = to_wide(fields.text("uri"));
    const std::string kind = fields.text("kind");
    const bool user_initiated = fields.flag("userInitiated");
    if (!fields.ok()) return lose("permissionRequested without " + fields.missing());
    // The engine holds the request until the answer, which waits for the host's deferrals;
    // the state the handlers left is what the engine applies.
    // https://learn.microsoft.com/en-us/microsoft-edge/webview2/reference/win32/icorewebview2#add_permissionrequested
    // https://learn.microsoft.com/en-us/microsoft-edge/webview2/reference/win32/icorewebview2permissionrequestedeventargs#put_state
    const std::weak_ptr<EngineBackend> weak = weak_from_this();
    raise_permission(keep, uri, kind, user_initiated, [weak, question](std::string_view state) {
      const auto self = weak.lock();
      if (self && self->link_) {
        self->link_->send(Json{{"op", "answer"}, {"question", question}, {"state", state}});
      }
    });
  } else if (event == "contextMenuRequested") {
    // Fields reads no arrays, so items is checked by hand. The menuAsked entry is written before
    // the event is raised and so shows the entries as the engine offered them; menuShown records
    // those it then displayed.
    const auto question = fields.number("question");
    const auto items = line.find("items");
    if (!fields.ok()) return lose("contextMenuRequested without " + fields.missing());
    if (items == line.end() || !items->is_array()) {
      return lose("contextMenuRequested without items");
    }
    // The engine holds its menu until the answer, which waits for the host's deferrals; it
    // shows only the entries left, or none when handled.
    // https://learn.microsoft.com/en-us/microsoft-edge/webview2/reference/win32/icorewebview2_11#add_contextmenurequested
    // https://learn.microsoft.com/en-us/microsoft-edge/webview2/reference/win32/icorewebview2contextmenurequestedeventargs#put_handled
    webview_.runtime()->transcript.write(Json{{"engine", "menuAsked"}, {"items", *items}});
    const std::weak_ptr<EngineBackend> weak = weak_from_this();
    raise_context_menu(keep, *items, [weak, question](bool handled, const Json& left) {
      const auto self = weak.lock();
      if (self && self->link_) {
        self->link_->send(
            Json{{"op", "answer"}, {"question", question}, {"handled", handled}, {"items", left}});
      }
    });
  } else if (event == "contextMenuShown") {
    const auto items = line.find("items");
    if (items == line.end() || !items->is_array()) return lose("contextMenuShown without items");
    webview_.runtime()->transcript.write(Json{{"engine", "menuShown"}, {"items", *items}});
  } else if (event == "contextMenuClosed") {
    webview_.runtime()->transcript.write(Json{{"engine", "menuClosed"}});
  } else if (event == "downloadStarting") {
    const auto question = fields.number("question");
    const auto id = fields.number("downloadId");
    const std::wstring uri = to_wide(fields.text("uri"));
    const std::wstring name = to_wide(fields.text("name"));
    const auto total = fields.number("totalBytes");
    if (!fields.ok()) return lose("downloadStarting without " + fields.missing());
    // https://learn.microsoft.com/en-us/microsoft-edge/webview2/reference/win32/icorewebview2_4#add_downloadstarting
    const std::weak_ptr<EngineBackend> weak = weak_from_this();
    downloads_.starting(keep, id, uri, name, total,
                        [weak, question](std::optional<std::string> path) {
                          const auto self = weak.lock();
                          if (!self || !self->link_) return;
                          // No path means cancel: the answer is then {"cancel": true} with no path
                          // key. With a path, cancel is false and the path goes along.
                          Json answer{{"op", "answer"}, {"question", question}, {"cancel", !path}};
                          if (path) answer["path"] = *path;
                          self->link_->send(answer);
                        });
  } else if (event == "downloadProgress") {
    // downloadId is the number given in downloadStarting; downloads_ uses it to match progress and
    // the end to their download.
    const auto id = fields.number("downloadId");
    const auto received = fields.number("bytesReceived");
    const auto total = fields.number("totalBytes");
    if (!fields.ok()) return lose("downloadProgress without " + fields.missing());
    downloads_.progress(id, received, total);
  } else if (event == "downloadFinished") {
    const auto id = fields.number("downloadId");
    const bool completed = fields.flag("completed");
    // Required even when completed is true; leaving it out breaks the protocol.
    const std::string reason = fields.text("interruptReason");
    if (!fields.ok()) return lose("downloadFinished without " + fields.missing());
    downloads_.finished(id, completed, reason);
  } else if (event == "sourceChanged") {
    const std::string uri = fields.text("uri");
    if (!fields.ok()) return lose("sourceChanged without " + fields.missing());
    // https://learn.microsoft.com/en-us/microsoft-edge/webview2/reference/win32/icorewebview2#get_source
    webview_.set_source(to_wide(uri));
    webview_.runtime()->transcript.write(Json{{"event", "SourceChanged"}, {"uri", uri}});
  } else if (event == "contentLoading") {
    const auto id = fields.number("navigationId");
    if (!fields.ok()) return lose("contentLoading without " + fields.missing());
    webview_.runtime()->transcript.write(Json{{"event", "ContentLoading"}, {"navigationId", id}});
  } else if (event == "navigationCompleted") {
    const auto id = static_cast<std::uint64_t>(fields.number("navigationId"));
    const std::wstring uri = to_wide(fields.text("uri"));
    const bool success = fields.flag("isSuccess");
    const std::string status = fields.text("webErrorStatus");
    const auto http_status = fields.number("httpStatusCode");
    if (!fields.ok()) return lose("navigationCompleted without " + fields.missing());
    std::optional<FailedCompletion> failure;
    // The status and HTTP code matter only for a failure, though a success must carry them too. A
    // 404, which completion_of reports as "Unknown" with code 404, keeps both here. A status name
    // that is not recognised becomes UNKNOWN instead of ending the connection.
    if (!success) {
      failure = FailedCompletion{
          .status = web_error_status_named(status).value_or(COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN),
          .http_status = static_cast<int>(http_status),
      };
    }
    complete_navigation(webview_, uri, id, failure);
    // Runs after the completion has been raised, and only for a success. The web view is still
    // there even if a handler released it, because keep holds it.
    if (success) webview_.loaded(uri);
  } else if (event == "webMessage") {
    const std::wstring source = to_wide(fields.text("source"));
    const std::wstring json = to_wide(fields.text("json"));
    // Absent and empty differ: without the key the event gets no string at all, while an empty
    // string is passed on as one.
    const auto string = fields.optional_text("string");
    const bool from_frame = fields.flag("frame");
    if (!fields.ok()) return lose("webMessage without " + fields.missing());
    // WebMessageReceived "is raised when ... the top-level document of the WebView runs
    // window.chrome.webview.postMessage"; a frame's message raises its frame's own event,
    // which needs FrameCreated, and the host subscribes to neither.
    // https://learn.microsoft.com/en-us/dotnet/api/microsoft.web.webview2.core.corewebview2.webmessagereceived
    // https://learn.microsoft.com/en-us/dotnet/api/microsoft.web.webview2.core.corewebview2frame.webmessagereceived
    if (from_frame) {
      webview_.runtime()->transcript.write(
          Json{{"event", "FrameWebMessageReceived"}, {"source", to_utf8(source)}});
      return;
    }
    raise_web_message(keep, source, json,
                      string ? std::optional<std::wstring>(to_wide(*string)) : std::nullopt);
  } else if (event == "processFailed") {
    const std::string kind = fields.text("kind");
    if (!fields.ok()) return lose("processFailed without " + fields.missing());
    raise_process_failed_named(keep, kind);
  } else if (event == "late") {
    const auto question = fields.number("question");
    if (!fields.ok()) return lose("late without " + fields.missing());
    webview_.runtime()->transcript.write(Json{{"engine", "late"}, {"question", question}});
  } else if (event == "scriptResult") {
    const auto id = static_cast<std::uint64_t>(fields.number("id"));
    const std::wstring json = to_wide(fields.text("json"));
    if (!fields.ok()) return lose("scriptResult without " + fields.missing());
    const auto found = scripts_.find(id);
    // Not an error: the script may have been started without a handler.
    if (found == scripts_.end()) return;
    const ComPtr<ICoreWebView2ExecuteScriptCompletedHandler> handler = std::move(found->second);
    // Taken out before the call is posted, so that a loss in the meantime does not end the same
    // script again with E_ABORT.
    scripts_.erase(found);
    // From the message loop, never inside the call that started the script (as it is).
    webview_.runtime()->tasks->post([handler, json] { (void)handler->Invoke(S_OK, json.c_str()); });
  } else {
    // Also reached, after the hello, by a line whose event is missing or not text. The name is cut
    // to 100 characters to keep the reason short.
    lose("an event the stand-in does not know: " + event.substr(0, 100));
  }
}

}  // namespace velmaris::standin
