// How a load that Qt WebEngine reports ends, as WebView2's NavigationCompleted says it.
#pragma once

#include <QString>
#include <QWebEngineLoadingInfo>

namespace velmaris::standin::engine {

struct Completion {
  bool is_success = false;
  // A name of CoreWebView2WebErrorStatus.
  QString web_error_status;
  // 0: no HTTP answer is known.
  int http_status_code = 0;
};

[[nodiscard]] Completion completion_of(const QWebEngineLoadingInfo& info);

}  // namespace velmaris::standin::engine
