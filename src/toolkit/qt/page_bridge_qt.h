// The page bridge on Qt WebEngine: a QWebChannel in the page's main world carries the
// messages, and the bridge script gives top-level documents `window.velmaris.invoke`.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWebEnginePage>
#include <string>

#include "toolkit/backend.h"
#include "toolkit/bridge.h"

namespace velmaris::toolkit::qt {

// The object the page's channel talks to. Lives as long as its page (the page's channel owns
// it).
class PageBridgeObject final : public QObject {
  Q_OBJECT

 public:
  PageBridgeObject(QWebEnginePage& page, PageBridge bridge, std::string window_label,
                   std::string webview_label, PageRequestHandler on_request, QObject* parent);

  // One request text from the page. A request without the right key is dropped: nothing is
  // sent back.
  Q_INVOKABLE void post(const QString& message);

 Q_SIGNALS:
  // The answer to one request, to the top-level document of the page.
  void reply(const QString& text);

 private:
  QPointer<QWebEnginePage> page_;
  PageBridge bridge_;
  std::string window_label_;
  std::string webview_label_;
  PageRequestHandler on_request_;
};

// Installs the bridge on `page` before its first load: the channel and the document-start
// script, which goes in ahead of every other script of the page.
void install_page_bridge(QWebEnginePage& page, const PageBridge& bridge,
                         const std::string& window_label, const std::string& webview_label,
                         PageRequestHandler on_request);

}  // namespace velmaris::toolkit::qt
