#include "toolkit/qt/qt_backend.h"

#include <QTimer>
#include <QWebEngineDownloadRequest>

#include "toolkit/qt/page_bridge_qt.h"
#include "toolkit/qt/qt_page.h"
#include "toolkit/qt/qt_profile.h"
#include "toolkit/qt/qt_window.h"
#include "toolkit/qt/qt_window_offers.h"

namespace velmaris::toolkit {

Result<std::unique_ptr<Backend>> create_backend(const AppIdentity& identity) {
  auto bridge = PageBridge::create();
  if (!bridge) return std::unexpected(bridge.error());
  auto backend = std::make_unique<qt::QtBackend>(identity.identifier, std::move(*bridge));
  QApplication::setApplicationName(QString::fromStdString(identity.product_name));
  QApplication::setApplicationVersion(QString::fromStdString(identity.version));
  // Desktop environments match windows to the installed .desktop file by this name.
  QGuiApplication::setDesktopFileName(QString::fromStdString(identity.identifier));
  return backend;
}

}  // namespace velmaris::toolkit

namespace velmaris::toolkit::qt {

QtBackend::QtBackend(std::string identifier, PageBridge bridge)
    : identifier_(std::move(identifier)), bridge_(std::move(bridge)) {
  // Qt WebEngine shares GL contexts with the widgets and asks for this before the
  // application object exists.
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  application_ = std::make_unique<QApplication>(argc_, argv_.data());
}

QtBackend::~QtBackend() { shut_down(); }

QWebEngineProfile* QtBackend::profile(const ProfileFolders& folders) {
  if (profile_) return profile_.get();
  profile_ = create_persistent_profile(identifier_, folders);
  // Downloads arrive at the profile; the page that started one decides about it.
  QObject::connect(profile_.get(), &QWebEngineProfile::downloadRequested, profile_.get(),
                   [](QWebEngineDownloadRequest* request) {
                     if (auto* page = qobject_cast<QtPage*>(request->page())) {
                       page->handle_download(request);
                     } else {
                       request->cancel();  // not started by one of our pages
                     }
                   });
  return profile_.get();
}

Result<std::shared_ptr<Window>> QtBackend::create_window(WindowOptions options,
                                                         PageRequestHandler on_page_request) {
  // The engine reads its switches once, when the first profile starts it: this program's one
  // window decides for the whole run.
  if (!options.developer_tools && !profile_) {
    if (auto forbidden = forbid_remote_debugging(); !forbidden) {
      return std::unexpected(forbidden.error());
    }
  }
  // Checked before the window appears; the engine itself starts once the window is on screen.
  auto folders = prepare_profile_folders(identifier_);
  if (!folders) return std::unexpected(folders.error());
  // The window's web view carries the window's label.
  const std::string label = options.label;
  auto window = QtWindow::create(
      [&]() -> QWebEngineProfile& { return *profile(*folders); }, std::move(options),
      [&](QWebEnginePage& page) {
        install_page_bridge(page, bridge_, label, label, std::move(on_page_request));
      });
  if (!window) return std::unexpected(window.error());
  windows_.emplace_back((*window)->widget());
  return std::shared_ptr<Window>(std::move(*window));
}

void QtBackend::run(std::function<void()> on_ready) {
  // Queued before the loop starts, so it is the first thing the loop does.
  QTimer::singleShot(0, application_.get(), std::move(on_ready));
  QApplication::exec();
}

void QtBackend::shut_down() {
  for (auto& window : windows_) delete window.data();
  windows_.clear();
  profile_.reset();
  application_.reset();
}

}  // namespace velmaris::toolkit::qt
