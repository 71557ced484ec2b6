#include "instance/guard.h"
#include "instance/handoff.h"

namespace velmaris::instance {

void deliver_handoff(toolkit::AppHandle app, const InstanceCallback& callback,
                     std::string_view text) {
  const Handoff handoff = decode_handoff(text);
  if (callback) callback(app, handoff.arguments, handoff.working_directory);
}

}  // namespace velmaris::instance
