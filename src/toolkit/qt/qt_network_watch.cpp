#include "toolkit/qt/qt_network_watch.h"

#include <QNetworkInformation>
#include <QWebEnginePage>
#include <memory>

namespace velmaris::toolkit::qt {

void watch_network(QObject* context, NetworkBackHandler on_back) {
  if (!on_back) return;
  // One instance serves the whole process; the backend that knows reachability is chosen by
  // Qt (NetworkManager, or GLib's monitor where there is no NetworkManager).
  if (QNetworkInformation::instance() == nullptr &&
      !QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability)) {
    return;
  }
  auto* information = QNetworkInformation::instance();
  QObject::connect(
      information, &QNetworkInformation::reachabilityChanged, context,
      [on_back = std::move(on_back),
       was_online = information->reachability() == QNetworkInformation::Reachability::Online](
          QNetworkInformation::Reachability reachability) mutable {
        const bool online = reachability == QNetworkInformation::Reachability::Online;
        if (online && !was_online) on_back();
        was_online = online;
      });
}

void watch_network_after_a_failed_load(QWebEnginePage* page, NetworkBackHandler on_back) {
  if (!on_back) return;
  auto failure = std::make_shared<QMetaObject::Connection>();
  *failure = QObject::connect(page, &QWebEnginePage::loadFinished, page,
                              [page, failure, on_back = std::move(on_back)](bool ok) mutable {
                                if (ok) return;
                                QObject::disconnect(*failure);
                                watch_network(page, std::move(on_back));
                              });
}

}  // namespace velmaris::toolkit::qt
