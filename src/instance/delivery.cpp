#include "instance/guard.h"
#include "instance/handoff.h"

namespace velmaris::instance {

void deliver_handoff(toolkit::AppHandle app, const InstanceCallback& callback,
                     std::string_view text) {
  const auto decoded = decode_handoff(text);
  // A text past the limits comes from no launch of this program: nothing of it is acted on.
  if (!decoded) return;
  const Handoff& handoff = *decoded;
  if (callback) callback(app, handoff.arguments, handoff.working_directory);
}

}  // namespace velmaris::instance
