#include "toolkit/qt/page_bridge_qt.h"

#include <QFile>
#include <QWebChannel>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

namespace velmaris::toolkit::qt {
namespace {

constexpr auto kObjectName = "velmarisBridge";

// The QWebChannel client library that Qt WebChannel ships as a resource.
QString web_channel_library() {
  QFile file(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.readAll());
}

// The transport of bridge_script.js on Qt: the client library stays inside this function, so
// the page sees no QWebChannel of ours, and requests made before the channel is up wait.
QString connect_function() {
  const QString library = web_channel_library();
  if (library.isEmpty()) return QStringLiteral("function () { return null; }");
  return QStringLiteral(
             "function (receive) {\n"
             "  if (typeof qt === 'undefined' || !qt.webChannelTransport) return null;\n") +
         library +
         QStringLiteral(
             "\n"
             "  var target = null;\n"
             "  var waiting = [];\n"
             "  new QWebChannel(qt.webChannelTransport, function (channel) {\n"
             "    target = channel.objects.%1;\n"
             "    target.reply.connect(receive);\n"
             "    waiting.forEach(function (text) { target.post(text); });\n"
             "    waiting = null;\n"
             "  });\n"
             "  return function (text) {\n"
             "    if (target !== null) target.post(text); else waiting.push(text);\n"
             "  };\n"
             "}")
             .arg(QLatin1String(kObjectName));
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
