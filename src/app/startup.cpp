#include "app/startup.h"

#include <cstdlib>
#include <functional>
#include <optional>

#include "app/built_in_config.h"
#include "app/link_for_next_start.h"
#include "app/page_gate.h"
#include "app/services.h"
#include "app/thread.h"
#include "app/updates.h"
#include "deeplink/command_line.h"
#include "deeplink/registration.h"
#include "deeplink/setup.h"
#include "instance/guard.h"
#include "toolkit/application.h"
#include "toolkit/fatal_messages.h"
#include "toolkit/stop.h"
#include "window/app_address.h"
#include "window/app_origin.h"
#include "window/download_places.h"
#include "window/main_window.h"
#include "window/main_window_lookup.h"
#include "window/profile_folder.h"
#include "window/user_agent.h"
#include "window/window_offers.h"

namespace velmaris::app {

namespace {

// The configuration record gets a thread and a stack of its own, whatever stack the main
// thread was given (1 MiB on Windows).
constexpr std::size_t kConfigThreadStackBytes = 8 * 1024 * 1024;
constexpr int kConfigFailureStatus = 101;
constexpr std::string_view kBuildFailure = "error while running Velmaris desktop: ";

// The zoom is remembered in the profile folder, beside the engine's own storage.
std::filesystem::path zoom_file(std::string_view identifier) {
  const auto folder = window::profile_folder(identifier);
  return folder ? *folder / "zoom" : std::filesystem::path();
}

// What the build allows, for the engine's start and for the main window alike: the early
// environment on Windows serves the window only when both ask for the same.
window::BuildKind build_kind(const BuiltInConfig& config) {
  return config.development_build ? window::BuildKind::development : window::BuildKind::release;
}

}  // namespace

void run_application() {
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

  // While the update's setup runs it closes every copy: one started for a link keeps the link
  // for the next start and ends, before it claims anything.
  if (const auto arguments = deeplink::process_arguments();
      arguments.size() == 2 && update_setup_running((*config)->identifier)) {
    if (const auto file = kept_link_file((*config)->identifier);
        file && keep_link_for_next_start(*file, arguments[1])) {
      std::exit(0);
    }
  }

  // Shared by the gate and the set-up hook, which live as long as the application.
  const auto record = std::make_shared<const BuiltInConfig>(std::move(**config));

  // The services keep pointers to one another (the guard hands over to the deep-link
  // service); the application owns them until the process ends.
  Services services = make_services(*record);
  const deeplink::DeepLinkPlugin* intake = services.deep_link.get();
  page::OpenerPlugin* opener = services.opener.get();
  toolkit::Plugin* updater = services.updater.get();
  toolkit::Application::Builder builder;
  // Registered under the names the page commands address them by ("plugin:<name>|...").
  builder.plugin(std::string(instance::plugin_name), std::move(services.single_instance))
      .plugin(std::string(page::kOpenerServiceName), std::move(services.opener))
      .plugin(std::string(deeplink::plugin_name), std::move(services.deep_link));
  // Last: its exit notification starts a staged setup after every other service has ended.
  if (services.updater) {
    builder.plugin(std::string(updater_service_name), std::move(services.updater));
  }
  builder.setup([record, intake, opener, updater](toolkit::AppHandle app) {
    return set_up_application(app, *record, *intake, *opener, updater);
  });
  // The main window's developer tools are the engine's: on Windows the engine starts as soon
  // as this copy is known to be the first, while the set-up step still lies ahead.
  builder.engine({.developer_tools = window::developer_tools_allowed(build_kind(*record))});

  // Building creates the run loop, which is where a missing display or platform plug-in
  // shows; set-up starts the web engine, which is where a missing helper program shows.
  toolkit::stop_on_fatal_messages(std::string(kBuildFailure));
  auto app =
      builder.build(app_identity(*record), page_request_gate(record), toolkit::create_backend);
  if (!app) toolkit::stop_process(std::string(kBuildFailure) + app.error().message);
  (*app)->run();
}

Status set_up_application(toolkit::AppHandle app, const BuiltInConfig& config,
                          const deeplink::DeepLinkPlugin& intake, page::OpenerPlugin& opener,
                          toolkit::Plugin* updater) {
  toolkit::stop_on_fatal_messages(std::string(toolkit::kSetUpFailurePrefix));
  // A build whose app-origin texts both fail to parse cannot run at all: the line names the
  // cause alone, without the set-up prefix.
  auto resolved_origin = window::resolve_app_origin();
  if (!resolved_origin) toolkit::stop_process(resolved_origin.error().message);
  const url::Url app_origin = std::move(*resolved_origin);
  const url::Url start_address = window::app_address(app_origin, window::start_path);
  auto main_window = window::create_main_window(
      app, window::MainWindowSettings{
               .start_address = start_address,
               .app_origin = app_origin,
               .user_agent = window::build_user_agent(config.package_version),
               .icon = config.fallback_window_icon,
               .open_externally =
                   [&opener](std::string_view address) { return opener.open_externally(address); },
               .reveal_in_folder =
                   [&opener](const std::filesystem::path& path) {
                     return opener.reveal_in_folder(path);
                   },
               .download_places = window::system_download_places(config.identifier),
               .build = build_kind(config),
               .zoom_file = zoom_file(config.identifier),
               // Without an updater (Linux, or updates off) the window is made as before.
               .on_first_page_shown = updater == nullptr
                                          ? std::function<void()>()
                                          : [app, updater, app_origin, &config] {
                                              start_updater(*updater, app, app_origin, config,
                                                            window::find_main_window(app));
                                            },
           });
  if (!main_window) return std::unexpected(main_window.error());
  window::print_window_size(**main_window);
  const toolkit::AppIdentity identity = app_identity(config);
  if (auto deep_links =
          deeplink::set_up_deep_links(app, app_origin, intake, config.deep_link_schemes,
                                      [&identity](std::string_view scheme) {
                                        return deeplink::register_scheme(identity, scheme);
                                      });
      !deep_links) {
    return deep_links;
  }
  toolkit::restore_fatal_messages();
  return {};
}

}  // namespace velmaris::app
