// One connection of the stand-in DLL: one web view, shown in a window of its own, with a
// profile of its own; both end with the connection.
#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QUrl>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "engine_page.h"

class QTcpSocket;
class QWebEngineDownloadRequest;
class QWebEngineLoadingInfo;
class QWebEngineNewWindowRequest;
class QWebEngineProfile;
class QWebEngineView;

namespace velmaris::standin::engine {

class Bridge;
class LineLink;

class Session : public QObject {
  Q_OBJECT
 public:
  Session(QTcpSocket* socket, QObject* parent);
  ~Session() override;

 signals:
  void ended();

 private:
  struct Navigation {
    std::uint64_t id = 0;
    QUrl uri;
    bool user_initiated = false;
    bool content_loading = false;
  };

  void handle(const QJsonObject& line);
  bool decide(const QUrl& url, QWebEnginePage::NavigationType type);
  void url_changed(const QUrl& url);
  void loading_changed(const QWebEngineLoadingInfo& info);
  void document_loaded(const QUrl& address);
  void complete(Navigation navigation, bool success, const QString& status, int http_status);
  Navigation* navigation_to(const QUrl& url);
  void new_window_requested(QWebEngineNewWindowRequest& request);
  void permission_requested(const QUrl& origin, QWebEnginePage::Feature feature);
  void download_requested(QWebEngineDownloadRequest* download);
  void follow(QWebEngineDownloadRequest* download, qint64 id);
  void add_script(const QJsonObject& line);
  void execute_script(const QJsonObject& line);
  void post_message(const QJsonObject& line);
  void end();

  LineLink* link_ = nullptr;
  QWebEngineProfile* profile_ = nullptr;
  EnginePage* page_ = nullptr;
  QWebEngineView* view_ = nullptr;
  Bridge* bridge_ = nullptr;
  // The popups the runtime opened because nobody handled a new-window request: windows of
  // their own, outside the host's web view.
  std::vector<std::pair<QWebEngineView*, QWebEnginePage*>> popups_;
  std::uint64_t navigation_ids_ = 0;
  qint64 download_ids_ = 0;
  // The downloads the host has answered: Qt WebEngine's id, the host's.
  std::map<quint32, qint64> downloads_;
  // Started and not completed yet, oldest first.
  std::vector<Navigation> navigations_;
  bool ended_ = false;
};

}  // namespace velmaris::standin::engine
