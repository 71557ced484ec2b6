// What WebView2's PermissionRequested names a Qt WebEngine feature request.
#pragma once

#include <QString>
#include <QWebEnginePage>
#include <vector>

namespace velmaris::standin::engine {

// The CoreWebView2PermissionKind names of the requests `feature` is, one PermissionRequested
// each: a request for camera and microphone at once is both.
std::vector<QString> permission_kinds(QWebEnginePage::Feature feature);

}  // namespace velmaris::standin::engine
