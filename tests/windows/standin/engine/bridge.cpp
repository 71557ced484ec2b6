#include "bridge.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QRandomGenerator>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

#include "engine_page.h"

namespace velmaris::standin::engine {

namespace {

// The page's world. WebView2: "window.chrome.webview.postMessage(message)" posts any value
// that JSON can carry; "addEventListener" and "removeEventListener" for the "message" event,
// whose "data" is the string or the parsed JSON the host posted. The reference describes no
// member as read-only, so the page's own scripts may wrap them, as they may any object's (a
// test page does, to see the requests its bridge sends); the channel to the host stays out of
// the page's reach in the isolated world.
// https://learn.microsoft.com/en-us/microsoft-edge/webview2/reference/javascript/webview#postmessage
// https://learn.microsoft.com/en-us/microsoft-edge/webview2/reference/javascript/webview#addeventlistener
constexpr char kPageHalf[] = R"JS(
(function () {
  'use strict';
  const target = new EventTarget();
  const toHost = 'velmaris-standin-to-host';
  const webview = {
    postMessage(message) {
      const json = JSON.stringify(message);
      if (json === undefined) throw new TypeError('postMessage: the message is not JSON');
      document.dispatchEvent(new CustomEvent(toHost, {detail: json}));
    },
    addEventListener: EventTarget.prototype.addEventListener.bind(target),
    removeEventListener: EventTarget.prototype.removeEventListener.bind(target),
  };
  document.addEventListener('velmaris-standin-to-page', (event) => {
    if (typeof event.detail !== 'string') return;
    const message = JSON.parse(event.detail);
    target.dispatchEvent(new MessageEvent('message', {data: JSON.parse(message.json)}));
  });
  if (typeof window.chrome !== 'object' || window.chrome === null) window.chrome = {};
  Object.defineProperty(window.chrome, 'webview', {value: webview, enumerable: true});
})();
)JS";

// The isolated world: the channel to the engine. Messages posted before the channel is up
// wait for it, in order. Qt WebEngine gives the channel's transport to the top-level
// document's world only; a frame's message comes by the frame's console instead, as one
// line that starts with this session's token (FRAME_TOKEN), which no page can read, so no
// page can write such a line: only the frame's address and the message's JSON text.
constexpr char kEngineHalf[] = R"JS(
(function () {
  'use strict';
  const waiting = [];
  let engine = null;
  const transport = typeof qt === 'object' && qt !== null ? qt.webChannelTransport : undefined;
  document.addEventListener('velmaris-standin-to-host', (event) => {
    if (typeof event.detail !== 'string') return;
    if (!transport) {
      console.debug(FRAME_TOKEN + JSON.stringify([location.href, event.detail]));
      return;
    }
    const message = [event.detail, location.href, window !== window.top];
    if (engine) engine.receive(...message);
    else waiting.push(message);
  });
  if (!transport) return;
  // NavigationCompleted comes "concurrently when body.onload runs": the top-level document's
  // load event, in its place among the messages.
  // https://learn.microsoft.com/en-us/microsoft-edge/webview2/reference/win32/icorewebview2#add_navigationcompleted
  if (window === window.top) {
    window.addEventListener('load', () => {
      if (engine) engine.loaded(location.href);
      else waiting.push(null);
    });
  }
  new QWebChannel(transport, (channel) => {
    engine = channel.objects.engine;
    // Connected before the first message goes out: the channel delivers a signal only to a
    // client that has asked for it, and the host's answer to a message that waited here can
    // come back before a later request to connect would have been read.
    engine.to_page.connect((text, asString) => {
      // The host's messages go to the top-level document only.
      if (window !== window.top) return;
      const detail = JSON.stringify({json: asString ? JSON.stringify(text) : text});
      document.dispatchEvent(new CustomEvent('velmaris-standin-to-page', {detail: detail}));
    });
    for (const message of waiting.splice(0)) {
      if (message === null) engine.loaded(location.href);
      else engine.receive(...message);
    }
  });
})();
)JS";

QString web_channel_library() {
  QFile file(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.readAll());
}

QWebEngineScript document_script(const QString& name, const QString& source, quint32 world) {
  QWebEngineScript script;
  script.setName(name);
  script.setSourceCode(source);
  script.setInjectionPoint(QWebEngineScript::DocumentCreation);
  script.setWorldId(world);
  script.setRunsOnSubFrames(true);
  return script;
}

}  // namespace

Bridge::Bridge(EnginePage& page, Received received, Loaded loaded)
    : QObject(&page),
      received_(std::move(received)),
      document_loaded_(std::move(loaded)),
      frame_token_(QStringLiteral("velmaris-standin-frame-%1%2:")
                       .arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0'))
                       .arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0'))) {
  // The page may outlive its children while it ends.
  page.on_console_message([self = QPointer<Bridge>(this)](const QString& message) {
    return self && self->frame_message(message);
  });
  auto* channel = new QWebChannel(this);
  channel->registerObject(QStringLiteral("engine"), this);
  page.setWebChannel(channel, QWebEngineScript::ApplicationWorld);
  // Before any script of the host's: chrome.webview exists when they run.
  page.scripts().insert(document_script(QStringLiteral("velmaris-standin-page-half"),
                                        QString::fromUtf8(kPageHalf), QWebEngineScript::MainWorld));
  page.scripts().insert(
      document_script(QStringLiteral("velmaris-standin-engine-half"),
                      web_channel_library() +
                          QString::fromUtf8(kEngineHalf)
                              .replace(QStringLiteral("FRAME_TOKEN"), u'\'' + frame_token_ + u'\''),
                      QWebEngineScript::ApplicationWorld));
}

void Bridge::post_to_page(const QString& text, bool as_string) { emit to_page(text, as_string); }

void Bridge::loaded(const QString& address) {
  if (document_loaded_) document_loaded_(address);
}

void Bridge::receive(const QString& json, const QString& source, bool from_frame) {
  if (received_) received_(json, source, from_frame);
}

bool Bridge::frame_message(const QString& message) {
  if (!message.startsWith(frame_token_)) return false;
  const QJsonDocument fields = QJsonDocument::fromJson(message.mid(frame_token_.size()).toUtf8());
  const QJsonArray array = fields.array();
  if (array.size() == 2 && array.at(0).isString() && array.at(1).isString()) {
    receive(array.at(1).toString(), array.at(0).toString(), true);
  }
  return true;
}

}  // namespace velmaris::standin::engine
