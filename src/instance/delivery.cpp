#include "deeplink/intake.h"
#include "instance/guard.h"
#include "instance/handoff.h"

namespace velmaris::instance {

void deliver_handoff(toolkit::AppHandle app, const InstanceCallback& callback,
                     std::string_view text) {
  const auto decoded = decode_handoff(text);
  // A text past the limits comes from no launch of this program: nothing of it is acted on.
  if (!decoded) return;
  const Handoff& handoff = *decoded;
  // The guard initialises before the deep-link service exists; by the time a hand-off arrives
  // (from the run loop) it has been built, unless the program did not install it.
  if (auto* intake = app.plugin_as<deeplink::DeepLinkPlugin>(deeplink::plugin_name)) {
    intake->take_launch_links(app, handoff.arguments);
  }
  if (callback) callback(app, handoff.arguments, handoff.working_directory);
}

}  // namespace velmaris::instance
