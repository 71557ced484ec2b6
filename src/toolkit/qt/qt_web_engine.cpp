// The engine library: the engine's half of the Qt backend (qt_engine.h) and its one exported
// function, which the backend looks up by name.
#include <QWebEngineDownloadRequest>
#include <QWebEngineProfile>
#include <string>
#include <type_traits>

#include "toolkit/qt/page_bridge_qt.h"
#include "toolkit/qt/qt_engine.h"
#include "toolkit/qt/qt_page.h"
#include "toolkit/qt/qt_profile.h"
#include "toolkit/qt/qt_window.h"

namespace velmaris::toolkit::qt {

namespace {

class WebEngine final : public QtEngine {
 public:
  WebEngine(std::string identifier, PageBridge bridge)
      : identifier_(std::move(identifier)), bridge_(std::move(bridge)) {}

  std::shared_ptr<Window> create_window(std::unique_ptr<QMainWindow> frame,
                                        const ProfileFolders& folders, const QUrl& url,
                                        WindowOptions options,
                                        PageRequestHandler on_page_request) override {
    // The window's web view carries the window's label.
    const std::string label = options.label;
    return QtWindow::create(
        std::move(frame), profile(folders), url, std::move(options), [&](QWebEnginePage& page) {
          install_page_bridge(page, bridge_, label, label, std::move(on_page_request));
        });
  }

 private:
  // Made with the first window, in the folders that window has checked, so that an unusable
  // data folder fails the window that needs it, and no earlier.
  QWebEngineProfile& profile(const ProfileFolders& folders) {
    if (profile_) return *profile_;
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
    return *profile_;
  }

  std::string identifier_;
  // One key for the whole run, shared by every window's bridge.
  PageBridge bridge_;
  std::unique_ptr<QWebEngineProfile> profile_;
};

}  // namespace

}  // namespace velmaris::toolkit::qt

extern "C" [[gnu::visibility("default")]] velmaris::toolkit::qt::QtEngine*
velmaris_create_qt_engine(const std::string& identifier,
                          const velmaris::toolkit::PageBridge& bridge) {
  return new velmaris::toolkit::qt::WebEngine(identifier, bridge);
}

static_assert(
    std::is_same_v<decltype(&velmaris_create_qt_engine), velmaris::toolkit::qt::QtEngineEntry>);
