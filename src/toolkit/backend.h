// What a platform backend (qt/, win32/) supplies to the portable application object.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "base/error.h"
#include "toolkit/identity.h"
#include "toolkit/plugin.h"
#include "toolkit/window.h"

namespace velmaris::toolkit {

// A request of a page through the page bridge, after its per-run key has been checked.
struct PageRequest {
  std::string window_label;
  std::string webview_label;
  // The sender's address as the web view reports it, never as the page claims it.
  std::string origin_address;
  std::string command;
  std::string args_json;
};

using PageRequestHandler = std::function<PageReply(const PageRequest&)>;

// What the web engine of the whole run is started with; the window that follows asks for the
// same (its `WindowOptions::developer_tools`).
struct EngineSettings {
  bool developer_tools = false;
};

class Backend {
 public:
  virtual ~Backend() = default;

  // Builds a window and its web view. Page requests from it go to `on_page_request`.
  [[nodiscard]] virtual Result<std::shared_ptr<Window>> create_window(
      WindowOptions options, PageRequestHandler on_page_request) = 0;
  // Called once the plug-ins have been initialised (a later copy of the program has handed
  // over and ended before), ahead of the run loop and the first window. A backend whose engine
  // starts without holding up this thread begins here, so that its start overlaps the set-up
  // step; it reports nothing: a failure shows, as ever, when the first window is made.
  virtual void start_engine(const EngineSettings&) {}
  // Enters the run loop on the calling thread. `on_ready` runs once, right after the loop has
  // started and before any other event. Returns when the last window has closed.
  virtual void run(std::function<void()> on_ready) = 0;
  // Releases windows and the engine; called once, after `run` or before an early exit.
  virtual void shut_down() = 0;
};

// One per platform, defined in the backend folder the build picked.
[[nodiscard]] Result<std::unique_ptr<Backend>> create_backend(const AppIdentity& identity);

using BackendFactory = Result<std::unique_ptr<Backend>> (*)(const AppIdentity&);

}  // namespace velmaris::toolkit
