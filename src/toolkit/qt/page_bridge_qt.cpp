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
  return QStringLiteral(
             "function (receive) {\n"
             "  var transport = window.qt && qt.webChannelTransport;\n"
             "  if (!transport) return null;\n"
             "  var object = '%1', calls = 0;\n"
             "  transport.onmessage = function (event) {\n"
             "    var data = event.data;\n"
             "    if (typeof data === 'string') {\n"
             "      try { data = JSON.parse(data); } catch (e) { return; }\n"
             "    }\n"
             "    if (data && data.type === 1 && data.object === object && data.signal === %2 &&\n"
             "        Array.isArray(data.args) && typeof data.args[0] === 'string') {\n"
             "      receive(data.args[0]);\n"
             "    }\n"
             "  };\n"
             "  transport.send(JSON.stringify({type: 7, object: object, signal: %2}));\n"
             "  return function (text) {\n"
             "    transport.send(JSON.stringify(\n"
             "        {type: 6, object: object, method: %3, args: [text], id: ++calls}));\n"
             "  };\n"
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
