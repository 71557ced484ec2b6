#include "app/updates.h"

namespace velmaris::app {

std::unique_ptr<toolkit::Plugin> make_updater() { return nullptr; }

void start_updater(toolkit::Plugin&, toolkit::AppHandle, const url::Url&, const BuiltInConfig&,
                   std::weak_ptr<toolkit::Window>) {}

}  // namespace velmaris::app
