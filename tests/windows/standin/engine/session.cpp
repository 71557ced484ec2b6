#include "session.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMetaEnum>
#include <QPointer>
#include <QTcpSocket>
#include <QWebEngineDownloadRequest>
#include <QWebEngineLoadingInfo>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>
#include <algorithm>

#include "bridge.h"
#include "context_menu.h"
#include "line_link.h"
#include "permission_kinds.h"
#include "web_error_status.h"

namespace velmaris::standin::engine {

namespace {

QJsonObject engine_line(const char* name, QJsonObject fields = {}) {
  fields.insert(QStringLiteral("event"), QString::fromLatin1(name));
  return fields;
}

// "IsUserInitiated: TRUE when the navigation was initiated through a user gesture as opposed
// to programmatic navigation by page script. Navigations initiated via WebView2 APIs are
// considered as user initiated."
// https://learn.microsoft.com/en-us/microsoft-edge/webview2/reference/win32/icorewebview2navigationstartingeventargs#get_isuserinitiated
// NOTE: Qt WebEngine does not say whether a gesture was involved; a link click or a form
// counts as the user's, any other navigation the page starts as the script's.
bool user_initiated(QWebEnginePage::NavigationType type) {
  switch (type) {
    case QWebEnginePage::NavigationTypeTyped:
    case QWebEnginePage::NavigationTypeLinkClicked:
    case QWebEnginePage::NavigationTypeFormSubmitted:
    case QWebEnginePage::NavigationTypeBackForward:
    case QWebEnginePage::NavigationTypeReload:
      return true;
    default:
      return false;
  }
}

// The value of a JSON text that is a string, or nothing for any other JSON text.
std::optional<QString> string_value(const QString& json) {
  if (!json.startsWith(u'"')) return std::nullopt;
  const QJsonDocument wrapped = QJsonDocument::fromJson(('[' + json + ']').toUtf8());
  if (!wrapped.isArray() || !wrapped.array().at(0).isString()) return std::nullopt;
  return wrapped.array().at(0).toString();
}

}  // namespace

Session::Session(QTcpSocket* socket, QObject* parent) : QObject(parent) {
  link_ = new LineLink(socket, this);
  link_->on_line([this](const QJsonObject& line) { handle(line); });
  connect(link_, &LineLink::closed, this, &Session::end);

  // Off the record: nothing of one connection's web view is left for the next.
  profile_ = new QWebEngineProfile();
  page_ = new EnginePage(profile_, nullptr,
                         [this](const QUrl& url, auto type) { return decide(url, type); });
  bridge_ = new Bridge(
      *page_,
      [this](const QString& json, const QString& source, bool from_frame) {
        QJsonObject line{{QStringLiteral("source"), source},
                         {QStringLiteral("json"), json},
                         {QStringLiteral("frame"), from_frame}};
        if (const auto string = string_value(json)) line.insert(QStringLiteral("string"), *string);
        link_->send(engine_line("webMessage", line));
      },
      [this](const QString& address) { document_loaded(QUrl(address)); });
  connect(page_, &QWebEnginePage::urlChanged, this, &Session::url_changed);
  connect(page_, &QWebEnginePage::newWindowRequested, this, &Session::new_window_requested);
  connect(page_, &QWebEnginePage::featurePermissionRequested, this, &Session::permission_requested);
  connect(profile_, &QWebEngineProfile::downloadRequested, this, &Session::download_requested);
  connect(page_, &QWebEnginePage::loadingChanged, this, &Session::loading_changed);
  // ProcessFailed with RenderProcessExited: "Indicates that the main frame's render process
  // ended unexpectedly."
  // https://learn.microsoft.com/en-us/microsoft-edge/webview2/reference/win32/webview2-idl#corewebview2_process_failed_kind
  connect(page_, &QWebEnginePage::renderProcessTerminated, this,
          [this](QWebEnginePage::RenderProcessTerminationStatus status, int exit_code) {
            if (status == QWebEnginePage::NormalTerminationStatus) return;
            link_->send(engine_line(
                "processFailed", {{QStringLiteral("kind"), QStringLiteral("RenderProcessExited")},
                                  {QStringLiteral("exitCode"), exit_code}}));
          });

  view_ = new QWebEngineView();
  view_->setPage(page_);
  view_->setWindowTitle(QStringLiteral("velmaris-standin-engine"));
  view_->resize(1024, 768);
  ask_before_context_menus(*view_, *link_);
  view_->show();
  link_->send(engine_line("hello", {{QStringLiteral("protocol"), 1}}));
}

Session::~Session() {
  // The pages go before their profile, the views before their pages.
  for (auto [view, page] : popups_) {
    delete view;
    delete page;
  }
  delete view_;
  delete page_;
  delete profile_;
}

void Session::end() {
  if (ended_) return;
  ended_ = true;
  emit ended();
}

void Session::handle(const QJsonObject& line) {
  const QString op = line.value(QStringLiteral("op")).toString();
  const auto text = [&](const char* key) -> std::optional<QString> {
    const QJsonValue value = line.value(QString::fromLatin1(key));
    if (!value.isString()) {
      link_->fail(op + QStringLiteral(": no text field ") + QString::fromLatin1(key));
      return std::nullopt;
    }
    return value.toString();
  };
  if (op == QStringLiteral("navigate")) {
    if (const auto uri = text("uri")) page_->load(QUrl(*uri));
  } else if (op == QStringLiteral("reload")) {
    page_->triggerAction(QWebEnginePage::Reload);
  } else if (op == QStringLiteral("stop")) {
    page_->triggerAction(QWebEnginePage::Stop);
  } else if (op == QStringLiteral("goBack")) {
    page_->triggerAction(QWebEnginePage::Back);
  } else if (op == QStringLiteral("goForward")) {
    page_->triggerAction(QWebEnginePage::Forward);
  } else if (op == QStringLiteral("addScript")) {
    add_script(line);
  } else if (op == QStringLiteral("executeScript")) {
    execute_script(line);
  } else if (op == QStringLiteral("postMessage")) {
    post_message(line);
  } else if (op == QStringLiteral("userAgent")) {
    if (const auto value = text("value")) profile_->setHttpUserAgent(*value);
  } else if (op == QStringLiteral("answer")) {
    // A late answer: the engine went on without it and said so.
  } else {
    link_->fail(QStringLiteral("no such op: ") + op.left(100));
  }
}

// NavigationStarting "runs when the WebView main frame is requesting permission to navigate
// to a different URI. Redirects trigger this operation as well, and the navigation id is the
// same as the original one." The engine holds the navigation until the host has answered.
// https://learn.microsoft.com/en-us/microsoft-edge/webview2/reference/win32/icorewebview2#add_navigationstarting
bool Session::decide(const QUrl& url, QWebEnginePage::NavigationType type) {
  // Qt WebEngine says "redirect" for a server's redirect and for a script's navigation before
  // the document has loaded (a client redirect). WebView2's IsRedirected is the server's
  // only: a client redirect is a navigation of its own, with an id of its own. The server's
  // comes before anything of its navigation has loaded.
  const bool redirected = type == QWebEnginePage::NavigationTypeRedirect && !navigations_.empty() &&
                          !navigations_.back().content_loading;
  if (!redirected) {
    navigations_.push_back(Navigation{.id = ++navigation_ids_,
                                      .uri = url,
                                      .user_initiated = user_initiated(type),
                                      .content_loading = false});
  }
  Navigation& navigation = navigations_.back();
  navigation.uri = url;
  const auto answer =
      link_->ask(engine_line("navigationStarting",
                             {{QStringLiteral("navigationId"), static_cast<qint64>(navigation.id)},
                              {QStringLiteral("uri"), url.toString(QUrl::FullyEncoded)},
                              {QStringLiteral("userInitiated"), navigation.user_initiated},
                              {QStringLiteral("redirected"), redirected}}),
                 kAnswerTimeoutMs);
  if (answer && !answer->value(QStringLiteral("cancel")).isBool()) {
    link_->fail(QStringLiteral("answer: no bool field cancel"));
    return false;
  }
  const bool cancel = answer && answer->value(QStringLiteral("cancel")).toBool();
  if (cancel) {
    // "If set, the navigation is not longer present and the content of the current page is
    // intact." It still completes, unsuccessfully: WebView2 reports "the app canceling a
    // navigation" as IsSuccess FALSE, with OperationCanceled.
    // https://learn.microsoft.com/en-us/microsoft-edge/webview2/reference/win32/icorewebview2navigationstartingeventargs#get_cancel
    // https://learn.microsoft.com/en-us/microsoft-edge/webview2/reference/win32/icorewebview2navigationcompletedeventargs#get_issuccess
    complete(navigation, false, QStringLiteral("OperationCanceled"), 0);
  }
  return !cancel;
}

// NewWindowRequested: window.open, a link or a form with a target. "If this is FALSE and no
// NewWindow is set, the WebView opens a popup window"; handled, "no window loads". The request
// waits for the host's answer, deferrals included.
// https://learn.microsoft.com/en-us/microsoft-edge/webview2/reference/win32/icorewebview2#add_newwindowrequested
// https://learn.microsoft.com/en-us/microsoft-edge/webview2/reference/win32/icorewebview2newwindowrequestedeventargs#put_handled
void Session::new_window_requested(QWebEngineNewWindowRequest& request) {
  const auto answer = link_->ask(
      engine_line("newWindowRequested",
                  {{QStringLiteral("uri"), request.requestedUrl().toString(QUrl::FullyEncoded)},
                   {QStringLiteral("userInitiated"), request.isUserInitiated()}}),
      kAnswerTimeoutMs);
  if (!answer) return;
  if (!answer->value(QStringLiteral("popup")).isBool()) {
    link_->fail(QStringLiteral("answer: no bool field popup"));
    return;
  }
  if (!answer->value(QStringLiteral("popup")).toBool()) return;
  auto* page = new EnginePage(profile_, nullptr, [](const QUrl&, auto) { return true; });
  auto* view = new QWebEngineView();
  view->setPage(page);
  view->resize(640, 480);
  view->show();
  popups_.emplace_back(view, page);
  request.openIn(page);
}

// PermissionRequested: "the content in a WebView requested permission to access some
// privileged resources", with the requesting origin in Uri; held until the host has answered
// (deferrals included), then the State it left is applied: Allow grants, Deny denies.
// https://learn.microsoft.com/en-us/microsoft-edge/webview2/reference/win32/icorewebview2#add_permissionrequested
// https://learn.microsoft.com/en-us/microsoft-edge/webview2/reference/win32/icorewebview2permissionrequestedeventargs
void Session::permission_requested(const QUrl& origin, QWebEnginePage::Feature feature) {
  bool granted = true;
  for (const QString& kind : permission_kinds(feature)) {
    // NOTE: Qt WebEngine 6.4 does not say whether a gesture led to the request: never the
    // user's here.
    const auto answer =
        link_->ask(engine_line("permissionRequested",
                               {{QStringLiteral("uri"), origin.toString(QUrl::FullyEncoded)},
                                {QStringLiteral("kind"), kind},
                                {QStringLiteral("userInitiated"), false}}),
                   kAnswerTimeoutMs);
    if (answer && !answer->value(QStringLiteral("state")).isString()) {
      link_->fail(QStringLiteral("answer: no text field state"));
      return;
    }
    // "Default" leaves it to the runtime's prompt; NOTE: there is no user here to answer one,
    // so it ends as a dismissed prompt does, denied. So does a late answer.
    if (!answer || answer->value(QStringLiteral("state")).toString() != QStringLiteral("allow")) {
      granted = false;
    }
  }
  page_->setFeaturePermission(
      origin, feature,
      granted ? QWebEnginePage::PermissionGrantedByUser : QWebEnginePage::PermissionDeniedByUser);
}

namespace {

// Qt WebEngine's interrupt reasons (Chromium's) by the names of
// CoreWebView2DownloadInterruptReason where those differ; the rest have the same name.
// https://learn.microsoft.com/en-us/dotnet/api/microsoft.web.webview2.core.corewebview2downloadinterruptreason
QString interrupt_reason_name(QWebEngineDownloadRequest::DownloadInterruptReason reason) {
  switch (reason) {
    case QWebEngineDownloadRequest::NoReason:
      return QStringLiteral("None");
    case QWebEngineDownloadRequest::FileVirusInfected:
      return QStringLiteral("FileMalicious");
    case QWebEngineDownloadRequest::FileBlocked:
      return QStringLiteral("FileBlockedByPolicy");
    case QWebEngineDownloadRequest::ServerCertProblem:
      return QStringLiteral("ServerCertificateProblem");
    case QWebEngineDownloadRequest::ServerUnreachable:
      // NOTE: WebView2 has no name for Chromium's SERVER_UNREACHABLE; the closest is this.
      return QStringLiteral("NetworkServerDown");
    default:
      break;
  }
  if (const char* key =
          QMetaEnum::fromType<QWebEngineDownloadRequest::DownloadInterruptReason>().valueToKey(
              reason)) {
    return QString::fromLatin1(key);
  }
  // Qt WebEngine passes Chromium's reason on as it is, also where its enumeration names no
  // value: a connection that ends before the length the server announced is Chromium's
  // SERVER_CONTENT_LENGTH_MISMATCH (38), which WebView2 names too.
  switch (static_cast<int>(reason)) {
    case 31:
      return QStringLiteral("ServerNoRange");
    case 38:
      return QStringLiteral("ServerContentLengthMismatch");
    case 39:
      return QStringLiteral("ServerCrossOriginRedirect");
    case 41:
      return QStringLiteral("UserShutdown");
    case 50:
      return QStringLiteral("DownloadProcessCrashed");
    default:
      // Unknown to WebView2's enumeration: the stand-in reads it as None.
      return QStringLiteral("Chromium%1").arg(static_cast<int>(reason));
  }
}

}  // namespace

// DownloadStarting: the download waits for the host's answer (deferrals included), which is
// the path to write to or a cancel; then its bytes and its end as they come.
// https://learn.microsoft.com/en-us/microsoft-edge/webview2/reference/win32/icorewebview2_4#add_downloadstarting
// https://learn.microsoft.com/en-us/microsoft-edge/webview2/reference/win32/icorewebview2downloadoperation
void Session::download_requested(QWebEngineDownloadRequest* download) {
  if (download->page() != page_) return;
  // Chromium resumes an interrupted download by itself, which Qt WebEngine offers again: it
  // is the same download, which the host has answered already.
  if (const auto known = downloads_.find(download->id()); known != downloads_.end()) {
    follow(download, known->second);
    download->accept();
    return;
  }
  const qint64 id = ++download_ids_;
  const auto answer =
      link_->ask(engine_line("downloadStarting",
                             {{QStringLiteral("downloadId"), id},
                              {QStringLiteral("uri"), download->url().toString(QUrl::FullyEncoded)},
                              {QStringLiteral("name"), download->suggestedFileName()},
                              {QStringLiteral("totalBytes"), download->totalBytes()}}),
                 kAnswerTimeoutMs);
  const QJsonValue path = answer ? answer->value(QStringLiteral("path")) : QJsonValue();
  if (!answer || answer->value(QStringLiteral("cancel")).toBool() || !path.isString()) {
    download->cancel();
    return;
  }
  downloads_.emplace(download->id(), id);
  const QFileInfo file(path.toString());
  download->setDownloadDirectory(file.absolutePath());
  download->setDownloadFileName(file.fileName());
  follow(download, id);
  download->accept();
}

// The download's bytes and its end, as the host's download `id`.
void Session::follow(QWebEngineDownloadRequest* download, qint64 id) {
  QPointer<LineLink> link = link_;
  connect(download, &QWebEngineDownloadRequest::receivedBytesChanged, this, [link, download, id] {
    if (!link) return;
    link->send(engine_line("downloadProgress",
                           {{QStringLiteral("downloadId"), id},
                            {QStringLiteral("bytesReceived"), download->receivedBytes()},
                            {QStringLiteral("totalBytes"), download->totalBytes()}}));
  });
  // The first end it comes to: completed, or interrupted (WebView2's state says so even when
  // the download could be resumed).
  // https://learn.microsoft.com/en-us/microsoft-edge/webview2/reference/win32/icorewebview2downloadoperation#get_state
  connect(
      download, &QWebEngineDownloadRequest::stateChanged, this,
      [link, download, id](QWebEngineDownloadRequest::DownloadState state) {
        if (!link || (state != QWebEngineDownloadRequest::DownloadCompleted &&
                      state != QWebEngineDownloadRequest::DownloadInterrupted &&
                      state != QWebEngineDownloadRequest::DownloadCancelled)) {
          return;
        }
        const bool completed = state == QWebEngineDownloadRequest::DownloadCompleted;
        link->send(engine_line("downloadFinished",
                               {{QStringLiteral("downloadId"), id},
                                {QStringLiteral("completed"), completed},
                                {QStringLiteral("interruptReason"),
                                 completed ? QStringLiteral("None")
                                           : interrupt_reason_name(download->interruptReason())}}));
      });
}

Session::Navigation* Session::navigation_to(const QUrl& url) {
  const auto found = std::find_if(navigations_.rbegin(), navigations_.rend(),
                                  [&](const Navigation& n) { return n.uri == url; });
  return found == navigations_.rend() ? nullptr : &*found;
}

// SourceChanged, then ContentLoading: "ContentLoading triggers before any content is loaded,
// including scripts added with AddScriptToExecuteOnDocumentCreated."
// https://learn.microsoft.com/en-us/microsoft-edge/webview2/reference/win32/icorewebview2#add_sourcechanged
// https://learn.microsoft.com/en-us/microsoft-edge/webview2/reference/win32/icorewebview2#add_contentloading
void Session::url_changed(const QUrl& url) {
  link_->send(
      engine_line("sourceChanged", {{QStringLiteral("uri"), url.toString(QUrl::FullyEncoded)}}));
  Navigation* navigation = navigation_to(url);
  if (navigation == nullptr || navigation->content_loading) return;
  navigation->content_loading = true;
  const std::uint64_t id = navigation->id;
  link_->send(
      engine_line("contentLoading", {{QStringLiteral("navigationId"), static_cast<qint64>(id)}}));
  // A document that had not finished loading is gone: "navigating away before the original
  // navigation completed" ends it unsuccessfully.
  // https://learn.microsoft.com/en-us/microsoft-edge/webview2/reference/win32/icorewebview2navigationcompletedeventargs#get_issuccess
  std::vector<Navigation> replaced;
  for (const Navigation& older : navigations_) {
    if (older.id < id && older.content_loading) replaced.push_back(older);
  }
  for (const Navigation& older : replaced) {
    complete(older, false, QStringLiteral("OperationCanceled"), 0);
  }
}

void Session::document_loaded(const QUrl& address) {
  Navigation* navigation = navigation_to(address);
  if (navigation == nullptr || !navigation->content_loading) return;
  complete(*navigation, true, QStringLiteral("Unknown"), 200);
}

// Qt WebEngine's own report of a load's end: the failures, and a success that comes before the
// document's load event does (a document where no script runs).
void Session::loading_changed(const QWebEngineLoadingInfo& info) {
  if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus) return;
  Navigation* navigation = navigation_to(info.url());
  // The engine's own error page, or a navigation already answered.
  if (navigation == nullptr ||
      (info.isErrorPage() && info.status() == QWebEngineLoadingInfo::LoadSucceededStatus)) {
    return;
  }
  const Completion completion = completion_of(info);
  if (!navigation->content_loading && completion.is_success) {
    navigation->content_loading = true;
    link_->send(engine_line(
        "contentLoading", {{QStringLiteral("navigationId"), static_cast<qint64>(navigation->id)}}));
  }
  complete(*navigation, completion.is_success, completion.web_error_status,
           completion.http_status_code);
}

// https://learn.microsoft.com/en-us/microsoft-edge/webview2/reference/win32/icorewebview2#add_navigationcompleted
void Session::complete(Navigation navigation, bool success, const QString& status,
                       int http_status) {
  std::erase_if(navigations_, [&](const Navigation& n) { return n.id == navigation.id; });
  link_->send(engine_line("navigationCompleted",
                          {{QStringLiteral("navigationId"), static_cast<qint64>(navigation.id)},
                           {QStringLiteral("uri"), navigation.uri.toString(QUrl::FullyEncoded)},
                           {QStringLiteral("isSuccess"), success},
                           {QStringLiteral("webErrorStatus"), status},
                           {QStringLiteral("httpStatusCode"), http_status}}));
}

// "Add the provided JavaScript to a list of scripts that should be run after the global object
// has been created, but before the HTML document has been parsed and before any other script
// included by the HTML document is run ... the injected script will apply to all future top
// level document and child frame navigations."
// https://learn.microsoft.com/en-us/microsoft-edge/webview2/reference/win32/icorewebview2#addscripttoexecuteondocumentcreated
void Session::add_script(const QJsonObject& line) {
  const QJsonValue id = line.value(QStringLiteral("id"));
  const QJsonValue source = line.value(QStringLiteral("script"));
  if (!id.isDouble() || !source.isString()) {
    link_->fail(QStringLiteral("addScript: needs a number id and a text script"));
    return;
  }
  QWebEngineScript script;
  script.setName(QStringLiteral("host-script-") + QString::number(id.toInteger()));
  script.setSourceCode(source.toString());
  script.setInjectionPoint(QWebEngineScript::DocumentCreation);
  script.setWorldId(QWebEngineScript::MainWorld);
  script.setRunsOnSubFrames(true);
  page_->scripts().insert(script);
}

// "ExecuteScript: Run JavaScript code from the javascript parameter in the current top-level
// document rendered in the WebView ... The result of evaluating the provided JavaScript is
// used ... as a JSON encoded string. If the result is undefined, contains a reference cycle,
// or otherwise is not able to be encoded into JSON, then the result is considered to be null."
// https://learn.microsoft.com/en-us/microsoft-edge/webview2/reference/win32/icorewebview2#executescript
void Session::execute_script(const QJsonObject& line) {
  const QJsonValue id = line.value(QStringLiteral("id"));
  const QJsonValue source = line.value(QStringLiteral("script"));
  if (!id.isDouble() || !source.isString()) {
    link_->fail(QStringLiteral("executeScript: needs a number id and a text script"));
    return;
  }
  QPointer<LineLink> link = link_;
  const qint64 number = id.toInteger();
  page_->runJavaScript(
      source.toString(), QWebEngineScript::MainWorld, [link, number](const QVariant& result) {
        if (!link) return;
        QByteArray json = QJsonDocument(QJsonArray{QJsonValue::fromVariant(result)})
                              .toJson(QJsonDocument::Compact);
        json = json.mid(1, json.size() - 2);
        link->send(engine_line(
            "scriptResult",
            {{QStringLiteral("id"), number}, {QStringLiteral("json"), QString::fromUtf8(json)}}));
      });
}

void Session::post_message(const QJsonObject& line) {
  if (const QJsonValue string = line.value(QStringLiteral("string")); string.isString()) {
    bridge_->post_to_page(string.toString(), true);
  } else if (const QJsonValue json = line.value(QStringLiteral("json")); json.isString()) {
    bridge_->post_to_page(json.toString(), false);
  } else {
    link_->fail(QStringLiteral("postMessage: needs a text string or json"));
  }
}

}  // namespace velmaris::standin::engine
