// The three plug-in services of the program, made from the configuration record.
#pragma once

#include <memory>

#include "app/built_in_config.h"
#include "deeplink/intake.h"
#include "page/opener.h"
#include "toolkit/plugin.h"

namespace velmaris::app {

struct Services {
  // instance::plugin_name: keeps one running copy per user session.
  std::unique_ptr<toolkit::Plugin> single_instance;
  // page::kOpenerServiceName: hands addresses and files to the operating system.
  std::unique_ptr<page::OpenerPlugin> opener;
  // deeplink::plugin_name: takes `velmaris` links from the launch and from later launches.
  std::unique_ptr<deeplink::DeepLinkPlugin> deep_link;
  // updater_service_name: the Windows program's own updater; none on Linux or when the build
  // has updates off.
  std::unique_ptr<toolkit::Plugin> updater;
};

inline constexpr std::string_view updater_service_name = "updater";

// The services with their collaborators wired: a hand-off reaches the deep-link service.
[[nodiscard]] Services make_services(const BuiltInConfig& config);

}  // namespace velmaris::app
