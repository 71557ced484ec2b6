#include "deeplink/setup.h"

#include "app/built_in_config.h"
#include "deeplink/intake.h"
#include "deeplink/listener.h"
#include "deeplink/router.h"

namespace velmaris::deeplink {

Status set_up_deep_links(toolkit::AppHandle app, const url::Url& app_origin,
                         const SchemeRegistrar& register_fn) {
  for (const auto& scheme : app.config().deep_link_schemes) {
    if (auto status = register_fn(app.config(), scheme); !status) return status;
  }
  app.listen(std::string(new_url_event), make_deep_link_listener(app, app_origin));
  // Without the deep-link service there is simply no launch link to route.
  if (const auto* intake = app.plugin_as<DeepLinkPlugin>(plugin_name)) {
    if (const auto links = intake->current_links()) route_deep_links(app, app_origin, *links);
  }
  return {};
}

}  // namespace velmaris::deeplink
