// The web engine's half of the Qt backend. It is a library of its own (libvelmaris-engine.so),
// which the backend loads once the first window's frame is on screen: Qt WebEngine and what it
// pulls in take the dynamic loader longer than the rest of the program together, and nothing
// before the frame needs them. This header is what both halves know of each other; it names no
// type of Qt WebEngine.
#pragma once

#include <QMainWindow>
#include <QUrl>
#include <memory>
#include <string>

#include "toolkit/backend.h"
#include "toolkit/bridge.h"
#include "toolkit/qt/qt_profile_folders.h"
#include "toolkit/window.h"

namespace velmaris::toolkit::qt {

class QtEngine {
 public:
  // Releases the profile; every window with a web view on it must be gone by then.
  virtual ~QtEngine() = default;

  // Builds the web view of `frame` (made by show_frame, on screen) on the profile in `folders`,
  // which the first window creates (and with it starts the engine), and starts loading `url`.
  // Page requests from it go to `on_page_request` through the run's bridge.
  [[nodiscard]] virtual std::shared_ptr<Window> create_window(
      std::unique_ptr<QMainWindow> frame, const ProfileFolders& folders, const QUrl& url,
      WindowOptions options, PageRequestHandler on_page_request) = 0;
};

// The engine library's one exported function: the engine for the application `identifier`,
// whose pages talk through `bridge`. The caller owns what it returns.
using QtEngineEntry = QtEngine* (*)(const std::string& identifier, const PageBridge& bridge);
inline constexpr const char* kQtEngineEntryName = "velmaris_create_qt_engine";
inline constexpr const char* kQtEngineLibraryName = "libvelmaris-engine.so";

}  // namespace velmaris::toolkit::qt
