// The engine's page: Qt WebEngine asks it whether each navigation may go on, and it asks the
// stand-in (and through it the host) before answering.
#pragma once

#include <QWebEnginePage>
#include <functional>

namespace velmaris::standin::engine {

class EnginePage : public QWebEnginePage {
  Q_OBJECT
 public:
  // Whether a navigation of the top-level document to `url` may go on.
  using Decide = std::function<bool(const QUrl& url, NavigationType type)>;
  EnginePage(QWebEngineProfile* profile, QObject* parent, Decide decide)
      : QWebEnginePage(profile, parent), decide_(std::move(decide)) {}

  // Sees each console line of the page's documents, frames included, first; a line it takes
  // (true) is not logged.
  using ConsoleMessage = std::function<bool(const QString& message)>;
  void on_console_message(ConsoleMessage handler) { console_message_ = std::move(handler); }

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool is_main_frame) override {
    // FrameNavigationStarting is not modelled: frames go on.
    if (!is_main_frame) return true;
    return decide_(url, type);
  }

  void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message,
                                int line, const QString& source) override {
    if (console_message_ && console_message_(message)) return;
    QWebEnginePage::javaScriptConsoleMessage(level, message, line, source);
  }

 private:
  Decide decide_;
  ConsoleMessage console_message_;
};

}  // namespace velmaris::standin::engine
