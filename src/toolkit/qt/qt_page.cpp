#include "toolkit/qt/qt_page.h"

#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <filesystem>

namespace velmaris::toolkit::qt {

namespace {

std::string address_of(const QUrl& url) { return url.toEncoded().toStdString(); }

std::filesystem::path path_of(const QString& folder, const QString& name) {
  return std::filesystem::path(folder.toStdString()) / name.toStdString();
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
  std::filesystem::path destination =
      path_of(request->downloadDirectory(), request->downloadFileName());
  if (on_download_requested_ && !on_download_requested_(address, destination)) {
    request->cancel();
    return;
  }
  request->setDownloadDirectory(QString::fromStdString(destination.parent_path().string()));
  request->setDownloadFileName(QString::fromStdString(destination.filename().string()));

  if (on_download_finished_) {
    // The request is the connection's context: the handler is a copy, so it may outlive
    // this page, and the connection goes away with the request.
    connect(request, &QWebEngineDownloadRequest::stateChanged, request,
            [request, address,
             finished = on_download_finished_](QWebEngineDownloadRequest::DownloadState state) {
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
              finished(address, end);
            });
  }
  request->accept();
}

}  // namespace velmaris::toolkit::qt
