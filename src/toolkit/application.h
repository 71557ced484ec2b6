// The application object: plug-in services in registration order, one set-up hook, the
// application's identity, the windows, application-wide events and the page-request gate.
#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "toolkit/app_handle.h"
#include "toolkit/backend.h"
#include "toolkit/identity.h"
#include "toolkit/plugin.h"

namespace velmaris::toolkit {

using SetupHook = std::function<Status(AppHandle)>;

// The permission decision for a page request whose bridge key was valid, before any plug-in
// sees it: leave to proceed, or the refusal text the page receives.
using PageRequestGate = std::function<std::expected<void, std::string>(const PageRequest&)>;

class Application final : public AppContext {
 public:
  class Builder {
   public:
    Builder& plugin(std::string name, std::unique_ptr<Plugin> plugin);
    Builder& setup(SetupHook hook);
    // What the engine starts with, once the plug-ins have been initialised (Backend::start_engine).
    Builder& engine(EngineSettings settings);
    // Creates the run loop (the backend) and initialises the plug-ins in registration order.
    // Every page request passes `gate` first; an application without one cannot be built.
    [[nodiscard]] Result<std::unique_ptr<Application>> build(AppIdentity identity,
                                                             PageRequestGate gate,
                                                             BackendFactory backend_factory);

   private:
    std::vector<std::pair<std::string, std::unique_ptr<Plugin>>> plugins_;
    SetupHook setup_;
    EngineSettings engine_;
  };

  ~Application() override;

  // Enters the run loop and never returns: the set-up hook runs once when the loop is ready
  // (its error is a stop, "Failed to setup app: ..."); when the last window has closed the
  // plug-ins get the exit notification and the process ends with status 0.
  [[noreturn]] void run();

  [[nodiscard]] AppHandle handle() { return AppHandle(*this); }

  // AppContext
  [[nodiscard]] std::shared_ptr<Window> find_window(std::string_view label) const override;
  [[nodiscard]] Result<std::shared_ptr<Window>> build_window(WindowOptions options) override;
  void listen(std::string name, EventCallback callback) override;
  void emit(std::string_view name, std::string_view payload_json) override;
  [[nodiscard]] Plugin* plugin(std::string_view name) const override;
  [[noreturn]] void exit_process(int status) override;

  // A page request whose bridge key was valid: the bridge's own commands, else the gate, then
  // the plug-in.
  [[nodiscard]] PageReply handle_page_request(const PageRequest& request);

 private:
  Application(AppIdentity identity, PageRequestGate gate)
      : identity_(std::move(identity)), gate_(std::move(gate)) {}
  void tear_down();

  AppIdentity identity_;
  PageRequestGate gate_;
  std::unique_ptr<Backend> backend_;
  std::vector<std::pair<std::string, std::unique_ptr<Plugin>>> plugins_;
  SetupHook setup_;
  bool setup_ran_ = false;
  EventBus events_;
  std::vector<std::shared_ptr<Window>> windows_;
};

}  // namespace velmaris::toolkit
