// The web page of a toolkit window: turns the engine's navigation, new-window and download
// events into calls of the window's handlers.
#pragma once

#include <QWebEngineDownloadRequest>
#include <QWebEnginePage>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "toolkit/window.h"

namespace velmaris::toolkit::qt {

class QtPage final : public QWebEnginePage {
  Q_OBJECT

 public:
  QtPage(QWebEngineProfile* profile, QObject* parent, NavigationHandler on_navigation,
         DownloadRequestedHandler on_download_requested,
         DownloadFinishedHandler on_download_finished);

  // Runs each script at document creation of top-level documents, before the page's own.
  void add_document_start_scripts(const std::vector<std::string>& scripts);

  // A download this page started; the profile hands it over (see QtBackend).
  void handle_download(QWebEngineDownloadRequest* request);

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool is_main_frame) override;
  // No second window, ever: the request counts as handled and nothing opens.
  QWebEnginePage* createWindow(WebWindowType type) override;

 private:
  NavigationHandler on_navigation_;
  DownloadRequestedHandler on_download_requested_;
  DownloadFinishedHandler on_download_finished_;
  // The destinations of this page's running downloads, by the engine's download id. The engine
  // resumes an interrupted download on its own (several times) and asks for a destination
  // again each time, under the same id: it gets the one it has, so the handlers see one
  // download from start to end.
  std::shared_ptr<std::map<quint32, std::filesystem::path>> destinations_ =
      std::make_shared<std::map<quint32, std::filesystem::path>>();
};

}  // namespace velmaris::toolkit::qt
