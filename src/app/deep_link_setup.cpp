#include "app/deep_link_setup.h"

#include "deeplink/setup.h"

namespace velmaris::app {

Status set_up_deep_links(toolkit::AppHandle app, const url::Url& app_origin) {
  return deeplink::set_up_deep_links(app, app_origin);
}

}  // namespace velmaris::app
