// The toolkit backend on Qt 6 Widgets + Qt WebEngine: the run loop (QApplication), the windows'
// frames, and the web engine, which it loads once the first frame is on screen (qt_engine.h).
#pragma once

#include <QApplication>
#include <QPointer>
#include <QWidget>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "toolkit/backend.h"
#include "toolkit/bridge.h"
#include "toolkit/qt/qt_engine.h"

namespace velmaris::toolkit::qt {

class QtBackend final : public Backend {
 public:
  QtBackend(std::string identifier, PageBridge bridge);
  ~QtBackend() override;
  QtBackend(const QtBackend&) = delete;
  QtBackend& operator=(const QtBackend&) = delete;

  [[nodiscard]] Result<std::shared_ptr<Window>> create_window(
      WindowOptions options, PageRequestHandler on_page_request) override;
  void run(std::function<void()> on_ready) override;
  void shut_down() override;

 private:
  std::string identifier_;
  // One key for the whole run, shared by every window's bridge.
  PageBridge bridge_;
  // QApplication keeps references to argc and argv for its whole life. The program's own
  // arguments are not handed over: they are read by the services that need them.
  int argc_ = 1;
  std::array<char, 17> program_name_{"velmaris-desktop"};
  std::array<char*, 2> argv_{program_name_.data(), nullptr};
  // Destroyed in this order by shut_down: windows (with their views and pages), then the
  // engine with its profile, then the application. The engine requires pages to go before
  // their profile.
  std::unique_ptr<QApplication> application_;
  std::unique_ptr<QtEngine> engine_;
  std::vector<QPointer<QWidget>> windows_;
};

}  // namespace velmaris::toolkit::qt
