#include "deeplink/setup.h"

#include "deeplink/listener.h"
#include "deeplink/router.h"

namespace velmaris::deeplink {

Status set_up_deep_links(toolkit::AppHandle app, const url::Url& app_origin,
                         const DeepLinkPlugin& intake, std::span<const std::string> schemes,
                         const SchemeRegistrar& register_scheme) {
  for (const auto& scheme : schemes) {
    if (auto status = register_scheme(scheme); !status) return status;
  }
  app.listen(std::string(new_url_event), make_deep_link_listener(app, app_origin));
  if (const auto links = intake.current_links()) route_deep_links(app, app_origin, *links);
  return {};
}

}  // namespace velmaris::deeplink
