#include "toolkit/qt/qt_backend.h"

#include <QTimer>
#include <optional>

#include "toolkit/qt/qt_address.h"
#include "toolkit/qt/qt_engine_library.h"
#include "toolkit/qt/qt_frame.h"
#include "toolkit/qt/qt_icon.h"
#include "toolkit/qt/qt_profile_folders.h"
#include "toolkit/qt/qt_remote_debugging.h"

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

Result<std::shared_ptr<Window>> QtBackend::create_window(WindowOptions options,
                                                         PageRequestHandler on_page_request) {
  // The engine reads its switches once, when the first profile starts it: this program's one
  // window decides for the whole run.
  if (!options.developer_tools && !engine_) {
    if (auto forbidden = forbid_remote_debugging(); !forbidden) {
      return std::unexpected(forbidden.error());
    }
  }
  // Checked before the window appears; the engine itself starts once the window is on screen.
  auto folders = prepare_profile_folders(identifier_);
  if (!folders) return std::unexpected(folders.error());
  auto url = to_qurl(options.url);
  if (!url) return std::unexpected(url.error());
  std::optional<QIcon> icon;
  if (options.icon) {
    auto converted = to_qicon(*options.icon);
    if (!converted) return std::unexpected(converted.error());
    icon = std::move(*converted);
  }

  // The frame goes on screen first: loading and starting the engine take this thread longer
  // than anything else at start-up, and the user sees the window meanwhile.
  auto frame = show_frame(options, icon);
  if (!engine_) {
    auto engine = load_engine(identifier_, bridge_);
    if (!engine) return std::unexpected(engine.error());
    engine_ = std::move(*engine);
  }
  QPointer<QWidget> widget(frame.get());
  auto window = engine_->create_window(std::move(frame), *folders, *url, std::move(options),
                                       std::move(on_page_request));
  windows_.push_back(std::move(widget));
  return window;
}

void QtBackend::run(std::function<void()> on_ready) {
  // Queued before the loop starts, so it is the first thing the loop does.
  QTimer::singleShot(0, application_.get(), std::move(on_ready));
  QApplication::exec();
}

void QtBackend::shut_down() {
  for (auto& window : windows_) delete window.data();
  windows_.clear();
  engine_.reset();
  application_.reset();
}

}  // namespace velmaris::toolkit::qt
