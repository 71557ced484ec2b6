#include "app/deep_link_setup.h"

namespace velmaris::app {

// No scheme is registered and no link routed yet: the deep-link service is a named
// placeholder so far, so there is nothing to register, subscribe or route.
Status set_up_deep_links(toolkit::AppHandle, const url::Url&) { return {}; }

}  // namespace velmaris::app
