#include "app/startup.h"

#include <optional>

#include "app/built_in_config.h"
#include "app/deep_link_setup.h"
#include "app/services.h"
#include "app/thread.h"
#include "toolkit/application.h"
#include "toolkit/fatal_messages.h"
#include "toolkit/stop.h"
#include "window/app_address.h"
#include "window/app_origin.h"
#include "window/main_window.h"
#include "window/user_agent.h"

namespace velmaris::app {

namespace {

// The configuration record gets a thread and a stack of its own, whatever stack the main
// thread was given (1 MiB on Windows).
constexpr std::size_t kConfigThreadStackBytes = 8 * 1024 * 1024;
constexpr int kConfigFailureStatus = 101;
constexpr std::string_view kBuildFailure = "error while running Velmaris desktop: ";

}  // namespace

void run_application() {
  toolkit::Application::Builder builder;
  builder.plugin("single-instance", make_single_instance_service())
      .plugin("opener", make_opener_service())
      .plugin("deep-link", make_deep_link_service())
      .setup(set_up_application);

  std::optional<Result<BuiltInConfig>> config;
  if (auto started = run_on_thread_with_stack(kConfigThreadStackBytes,
                                              [&config] { config = build_built_in_config(); });
      !started) {
    toolkit::stop_process("unable to create thread with 8MiB stack: " + started.error().message);
  }
  if (!*config) {
    toolkit::stop_process("failed to create the built-in configuration: " + config->error().message,
                          kConfigFailureStatus);
  }

  // Building creates the run loop, which is where a missing display or platform plug-in
  // shows; set-up starts the web engine, which is where a missing helper program shows.
  toolkit::stop_on_fatal_messages(std::string(kBuildFailure));
  auto app = builder.build(std::move(**config), toolkit::create_backend);
  if (!app) toolkit::stop_process(std::string(kBuildFailure) + app.error().message);
  (*app)->run();
}

Status set_up_application(toolkit::AppHandle app) {
  toolkit::stop_on_fatal_messages(std::string(toolkit::kSetUpFailurePrefix));
  const url::Url app_origin = window::resolve_app_origin();
  const url::Url start_address = window::app_address(app_origin, window::start_path);
  const std::string user_agent = window::build_user_agent(app.config().package_version);
  auto main_window =
      window::create_main_window(app, start_address, app_origin, user_agent,
                                 window::system_download_places(app.config().identifier));
  if (!main_window) return std::unexpected(main_window.error());
  window::print_window_size(**main_window);
  if (auto deep_links = set_up_deep_links(app, app_origin); !deep_links) return deep_links;
  toolkit::restore_fatal_messages();
  return {};
}

}  // namespace velmaris::app
