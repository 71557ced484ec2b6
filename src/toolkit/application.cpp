#include "toolkit/application.h"

#include <cstdio>
#include <cstdlib>

#include "toolkit/bridge.h"
#include "toolkit/stop.h"

namespace velmaris::toolkit {

Status Plugin::prepare(AppHandle) { return {}; }

Status Plugin::initialize(AppHandle) { return {}; }

PageReply Plugin::handle_command(AppHandle, std::string_view command, std::string_view) {
  return std::unexpected("Command " + std::string(command) + " not found");
}

Application::Builder& Application::Builder::plugin(std::string name,
                                                   std::unique_ptr<Plugin> plugin) {
  plugins_.emplace_back(std::move(name), std::move(plugin));
  return *this;
}

Application::Builder& Application::Builder::setup(SetupHook hook) {
  setup_ = std::move(hook);
  return *this;
}

Application::Builder& Application::Builder::engine(EngineSettings settings) {
  engine_ = settings;
  return *this;
}

Result<std::unique_ptr<Application>> Application::Builder::build(AppIdentity identity,
                                                                 PageRequestGate gate,
                                                                 BackendFactory backend_factory) {
  // Without a gate every page request would reach the plug-ins unchecked.
  if (!gate) return fail("the application has no page-request gate");
  std::unique_ptr<Application> app(new Application(std::move(identity), std::move(gate)));
  // Before the run loop exists, which is costly to create (a display connection, the web
  // engine): a later copy of the program hands over here without paying for it.
  for (auto& [name, plugin] : plugins_) {
    if (auto status = plugin->prepare(app->handle()); !status) {
      return std::unexpected(status.error());
    }
  }
  auto backend = backend_factory(app->identity_);
  if (!backend) return std::unexpected(backend.error());
  app->backend_ = std::move(*backend);
  app->setup_ = std::move(setup_);
  // Plug-ins join one at a time, so a plug-in sees those registered before it (the
  // single-instance guard, first, sees none and may end the process here).
  for (auto& entry : plugins_) {
    app->plugins_.push_back(std::move(entry));
    if (auto status = app->plugins_.back().second->initialize(app->handle()); !status) {
      return std::unexpected(status.error());
    }
  }
  app->backend_->start_engine(engine_);
  return app;
}

Application::~Application() { tear_down(); }

void Application::tear_down() {
  windows_.clear();
  plugins_.clear();
  if (backend_) {
    backend_->shut_down();
    backend_.reset();
  }
}

void Application::run() {
  backend_->run([this] {
    if (setup_ran_) return;
    setup_ran_ = true;
    if (!setup_) return;
    if (auto status = setup_(handle()); !status) {
      stop_failed_setup(status.error().message);
    }
  });
  for (auto& [name, plugin] : plugins_) plugin->on_exit();
  tear_down();
  std::fflush(stdout);
  std::exit(0);
}

std::shared_ptr<Window> Application::find_window(std::string_view label) const {
  for (const auto& window : windows_) {
    if (window->label() == label) return window;
  }
  return nullptr;
}

Result<std::shared_ptr<Window>> Application::build_window(WindowOptions options) {
  for (const auto& [name, plugin] : plugins_) {
    for (auto& script : plugin->page_scripts()) {
      options.document_start_scripts.push_back(std::move(script));
    }
  }
  auto window = backend_->create_window(std::move(options), [this](const PageRequest& request) {
    return handle_page_request(request);
  });
  if (!window) return window;
  windows_.push_back(*window);
  return window;
}

void Application::listen(std::string name, EventCallback callback) {
  events_.listen(std::move(name), std::move(callback));
}

void Application::emit(std::string_view name, std::string_view payload_json) {
  events_.emit(name, payload_json);
}

Plugin* Application::plugin(std::string_view name) const {
  for (const auto& [plugin_name, plugin] : plugins_) {
    if (plugin_name == name) return plugin.get();
  }
  return nullptr;
}

void Application::exit_process(int status) {
  tear_down();
  std::fflush(stdout);
  std::exit(status);
}

PageReply Application::handle_page_request(const PageRequest& request) {
  const auto not_found = [&] {
    return std::unexpected("Command " + request.command + " not found");
  };
  // The bridge answers every request in its reply and keeps no result channels, so there is
  // never channel data to fetch. The request is the bridge's own and needs no grant.
  if (request.command == kChannelDataCommand) return not_found();
  if (auto leave = gate_(request); !leave) return std::unexpected(std::move(leave.error()));
  constexpr std::string_view prefix = "plugin:";
  std::string_view command = request.command;
  // Application commands: this toolkit registers none.
  if (!command.starts_with(prefix)) return not_found();
  std::string_view rest = command.substr(prefix.size());
  const auto bar = rest.find('|');
  Plugin* target = bar == std::string_view::npos ? nullptr : plugin(rest.substr(0, bar));
  if (target == nullptr) return not_found();
  return target->handle_command(handle(), rest.substr(bar + 1), request.args_json);
}

}  // namespace velmaris::toolkit
