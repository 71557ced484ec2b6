#include "toolkit/qt/qt_page.h"

#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <filesystem>

#include "toolkit/qt/qt_address.h"

namespace velmaris::toolkit::qt {

namespace {

std::filesystem::path path_of(const QString& folder, const QString& name) {
  return std::filesystem::path(folder.toStdString()) / name.toStdString();
}

// The name the download came with: the page's download attribute, else the server's
// Content-Disposition, else the last segment of its address, as the engine found it before
// numbering it against its own folder (which downloadFileName is). Empty when the engine had
// to make a name up.
QString download_name_of(const QWebEngineDownloadRequest& request) {
  const QString suggested = request.suggestedFileName();
  // NOTE: with nothing to go on the engine suggests "qwe_download" and an extension for the
  // type. That name is the engine's own; the handler's fallback name applies instead.
  if (suggested.startsWith(QLatin1String("qwe_download")) && request.url().fileName().isEmpty()) {
    return {};
  }
  return suggested;
}

}  // namespace

QtPage::QtPage(QWebEngineProfile* profile, QObject* parent, NavigationHandler on_navigation,
               DownloadRequestedHandler on_download_requested,
               DownloadFinishedHandler on_download_finished)
    : QWebEnginePage(profile, parent),
      on_navigation_(std::move(on_navigation)),
      on_download_requested_(std::move(on_download_requested)),
      on_download_finished_(std::move(on_download_finished)) {}

void QtPage::add_document_start_scripts(const std::vector<std::string>& scripts) {
  for (std::size_t i = 0; i < scripts.size(); ++i) {
    QWebEngineScript script;
    script.setName(QStringLiteral("velmaris-document-start-%1").arg(i));
    script.setSourceCode(QString::fromStdString(scripts[i]));
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(false);
    this->scripts().insert(script);
  }
}

bool QtPage::acceptNavigationRequest(const QUrl& url, NavigationType, bool is_main_frame) {
  // Frames inside the page navigate freely; only the top-level document is the window's.
  if (!is_main_frame || !on_navigation_) return true;
  return on_navigation_(address_of(url));
}

QWebEnginePage* QtPage::createWindow(WebWindowType) { return nullptr; }

void QtPage::handle_download(QWebEngineDownloadRequest* request) {
  const std::string address = address_of(request->url());
  const quint32 id = request->id();
  std::filesystem::path destination;
  if (auto known = destinations_->find(id); known != destinations_->end()) {
    destination = known->second;
  } else {
    // The engine's own file name is already numbered against the files in its folder; the
    // handler numbers by its own rule, from the name the download came with. No name is a
    // destination without a file name, which the handler names itself.
    destination = path_of(request->downloadDirectory(), download_name_of(*request));
    if (on_download_requested_ && !on_download_requested_(address, destination)) {
      request->cancel();
      return;
    }
    destinations_->emplace(id, destination);
  }
  request->setDownloadDirectory(QString::fromStdString(destination.parent_path().string()));
  request->setDownloadFileName(QString::fromStdString(destination.filename().string()));

  // The request is the connection's context: the handler and the table are shared copies, so
  // they may outlive this page, and the connection goes away with the request.
  connect(request, &QWebEngineDownloadRequest::stateChanged, request,
          [request, address, finished = on_download_finished_,
           destinations = destinations_](QWebEngineDownloadRequest::DownloadState state) {
            DownloadEnd end;
            end.path = path_of(request->downloadDirectory(), request->downloadFileName());
            switch (state) {
              case QWebEngineDownloadRequest::DownloadCompleted:
                end.completed = true;
                break;
              case QWebEngineDownloadRequest::DownloadCancelled:
                end.failure = "cancelled";
                break;
              case QWebEngineDownloadRequest::DownloadInterrupted:
                end.failure = request->interruptReasonString().toStdString();
                break;
              case QWebEngineDownloadRequest::DownloadRequested:
              case QWebEngineDownloadRequest::DownloadInProgress:
                return;
            }
            // Reported once: the cancel below ends in a state of its own.
            if (destinations->erase(request->id()) == 0) return;
            // The engine keeps an interrupted download's partial file to resume it later; this
            // toolkit never resumes, so the engine lets go of it (and deletes it) now.
            if (state == QWebEngineDownloadRequest::DownloadInterrupted) request->cancel();
            if (finished) finished(address, end);
          });
  request->accept();
}

}  // namespace velmaris::toolkit::qt
