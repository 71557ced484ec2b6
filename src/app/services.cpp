#include "app/services.h"

#include "deeplink/command_line.h"
#include "deeplink/intake.h"
#include "instance/guard.h"
#include "instance/instance_callback.h"
#include "page/opener.h"

namespace velmaris::app {

namespace {

// Registered under its name with the toolkit's default behaviour: initialises successfully,
// answers no page command, injects no script.
class NamedService final : public toolkit::Plugin {};

}  // namespace

std::unique_ptr<toolkit::Plugin> make_single_instance_service() {
  return instance::make_single_instance_guard(instance::instance_callback);
}

std::unique_ptr<toolkit::Plugin> make_opener_service() { return page::make_opener_plugin(); }

std::unique_ptr<toolkit::Plugin> make_deep_link_service() {
  return std::make_unique<deeplink::DeepLinkPlugin>(deeplink::process_arguments);
}

}  // namespace velmaris::app
