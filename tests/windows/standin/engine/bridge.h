// window.chrome.webview in every document of the engine's page, frames included: postMessage
// raises WebMessageReceived; PostWebMessageAsString and PostWebMessageAsJson dispatch a
// "message" event on it in the top-level document.
// https://learn.microsoft.com/en-us/microsoft-edge/webview2/reference/javascript/webview
//
// The page's half is a small script in the page's own world; the half that talks to the
// engine runs in an isolated world the page cannot reach, and names the sender by the
// document's own location, so a page cannot claim another Source. The halves meet through DOM
// events on the document, which carry text only. A frame's isolated world has no channel (Qt
// WebEngine's transport is the top-level document's only): its messages come through the
// page's console, marked with a token of the session's that only the isolated world knows.
#pragma once

#include <QObject>
#include <QString>
#include <functional>

namespace velmaris::standin::engine {

class EnginePage;

class Bridge : public QObject {
  Q_OBJECT
 public:
  using Received = std::function<void(const QString& json, const QString& source, bool from_frame)>;
  // The top-level document at this address has fired its load event.
  using Loaded = std::function<void(const QString& address)>;
  // Installs the scripts and the channel on `page`, whose child it becomes.
  Bridge(EnginePage& page, Received received, Loaded loaded);

  // `text` is the message itself (as_string: PostWebMessageAsString) or its JSON text
  // (PostWebMessageAsJson).
  void post_to_page(const QString& text, bool as_string);

 public slots:
  // From the isolated world: the JSON text of a postMessage, the sender's address, and
  // whether the sender is a frame rather than the top-level document.
  void receive(const QString& json, const QString& source, bool from_frame);
  void loaded(const QString& address);

 signals:
  void to_page(const QString& text, bool as_string);

 private:
  // A console line of a frame's isolated world: taken (true) when it carries the token.
  bool frame_message(const QString& message);

  Received received_;
  Loaded document_loaded_;
  QString frame_token_;
};

}  // namespace velmaris::standin::engine
