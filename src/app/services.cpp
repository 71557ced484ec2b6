#include "app/services.h"

#include "app/link_for_next_start.h"
#include "app/take_handoff.h"
#include "app/updates.h"
#include "deeplink/command_line.h"
#include "instance/guard.h"
#include "window/main_window_lookup.h"

namespace velmaris::app {

Services make_services(const BuiltInConfig& config) {
  Services services;
  services.opener = page::make_opener_plugin();
  // A start without a link takes the one a copy kept while the update's setup ran.
  services.deep_link = std::make_unique<deeplink::DeepLinkPlugin>(
      [identifier = config.identifier] {
        auto arguments = deeplink::process_arguments();
        if (arguments.size() == 1) {
          if (const auto file = kept_link_file(identifier)) {
            if (auto kept = take_kept_link(*file)) arguments.push_back(std::move(*kept));
          }
        }
        return arguments;
      },
      config.deep_link_schemes);
  // The guard initialises before the deep-link service; a hand-off arrives only from the run
  // loop, by which time the service has been built. Both live until the process ends.
  services.single_instance = instance::make_single_instance_guard(
      config.identifier, deeplink::process_arguments,
      [intake = services.deep_link.get()](
          toolkit::AppHandle app, const std::vector<std::string>& arguments, const std::string&) {
        take_handoff(app, *intake, arguments);
      },
      // The main window closes as its close button would close it, and the program ends
      // the ordinary way.
      [](toolkit::AppHandle app) {
        if (auto main = window::find_main_window(app)) (void)main->close();
      });
  services.updater = make_updater();
  return services;
}

}  // namespace velmaris::app
