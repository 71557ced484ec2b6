#include "toolkit/qt/page_bridge_qt.h"

#include <QWebChannel>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

namespace velmaris::toolkit::qt {
namespace {

constexpr auto kObjectName = "velmarisBridge";

// The transport of bridge_script.js on Qt: two messages of Qt WebChannel's protocol, written
// out here rather than through its client library (about 15 KB, and a round trip to describe
// every object before the first call), since the bridge needs one call and one signal of one
// object whose indices this side knows. The channel's messages are JSON texts on
// qt.webChannelTransport: {type: 7, object, signal} connects a signal, after which every
// emission arrives as {type: 1, object, signal, args}; {type: 6, object, method, args, id}
// calls a method (the channel answers only calls with an id, and the answer is not needed).
QString connect_function() {
  const auto& meta = PageBridgeObject::staticMetaObject;
  const int post = meta.indexOfMethod("post(QString)");
  const int reply = meta.indexOfSignal("reply(QString)");
  // The shell's replies are the only emissions of the one signal connected here, and
  // bridge_script.js reads each as JSON, so whatever arrives in its place is dropped there.
  return QStringLiteral(
             "function (receive) {\n"
             "var t = window.qt && qt.webChannelTransport, calls = 0;\n"
             "if (!t) return null;\n"
             "t.onmessage = function (event) {\n"
             "var m = event.data;\n"
             "try { if (typeof m === 'string') m = JSON.parse(m); } catch (e) { return; }\n"
             "if (m && m.type === 1 && m.object === '%1' && m.signal === %2 && m.args) "
             "receive(m.args[0]);\n"
             "};\n"
             "t.send('{\"type\":7,\"object\":\"%1\",\"signal\":%2}');\n"
             "return function (text) {\n"
             "t.send(JSON.stringify({type: 6, object: '%1', method: %3, args: [text],\n"
             "id: ++calls}));\n"
             "};\n"
             "}")
      .arg(QLatin1String(kObjectName))
      .arg(reply)
      .arg(post);
}

}  // namespace

PageBridgeObject::PageBridgeObject(QWebEnginePage& page, PageBridge bridge,
                                   std::string window_label, std::string webview_label,
                                   PageRequestHandler on_request, QObject* parent)
    : QObject(parent),
      page_(&page),
      bridge_(std::move(bridge)),
      window_label_(std::move(window_label)),
      webview_label_(std::move(webview_label)),
      on_request_(std::move(on_request)) {}

void PageBridgeObject::post(const QString& message) {
  if (!page_ || !on_request_) return;
  // The sender is the page's top-level document as the engine has it; the channel exists in
  // top-level documents only, and nothing the message says about itself is believed.
  const BridgeSender sender{
      .window_label = window_label_,
      .webview_label = webview_label_,
      .address = page_->url().toString(QUrl::FullyEncoded).toStdString(),
  };
  if (auto text = bridge_.handle(message.toStdString(), sender, on_request_)) {
    Q_EMIT reply(QString::fromStdString(*text));
  }
}

void install_page_bridge(QWebEnginePage& page, const PageBridge& bridge,
                         const std::string& window_label, const std::string& webview_label,
                         PageRequestHandler on_request) {
  auto* channel = new QWebChannel(&page);
  auto* object = new PageBridgeObject(page, bridge, window_label, webview_label,
                                      std::move(on_request), channel);
  channel->registerObject(QLatin1String(kObjectName), object);
  page.setWebChannel(channel, QWebEngineScript::MainWorld);

  QWebEngineScript script;
  script.setName(QStringLiteral("velmaris-page-bridge"));
  script.setSourceCode(QString::fromStdString(bridge.script(connect_function().toStdString())));
  script.setInjectionPoint(QWebEngineScript::DocumentCreation);
  script.setWorldId(QWebEngineScript::MainWorld);
  script.setRunsOnSubFrames(false);
  page.scripts().insert(script);
}

}  // namespace velmaris::toolkit::qt
