#include "app/built_in_config.h"

#include "app/app_icon.h"
#include "app/build_settings.h"
#include "app/identifier.h"
#include "deeplink/intake.h"
#include "window/app_address.h"
#include "window/app_origin.h"
#include "window/main_window_lookup.h"

namespace velmaris::app {

namespace {

Result<url::Url> parse_built_in_address(std::string_view text, std::string_view name) {
  auto parsed = url::parse(text);
  if (!parsed) {
    return fail("built-in " + std::string(name) + " \"" + std::string(text) +
                "\" is not a valid URL: " + parsed.error().reason);
  }
  return std::move(*parsed);
}

}  // namespace

Result<BuiltInConfig> build_built_in_config() {
  BuiltInConfig config;
  config.product_name = "Velmaris";
  config.version = "1.0.0";
  config.identifier = std::string(kIdentifier);
  config.package_name = "velmaris-desktop";
  config.package_description = "Velmaris desktop shell";
  config.package_authors = "Velmaris";
  auto version = base::parse_semver(config.version);
  if (!version) return fail("built-in version \"" + config.version + "\": " + version.error());
  config.package_version = std::move(*version);

  auto development = parse_built_in_address(development_address_text(), "development address");
  if (!development) return std::unexpected(development.error());
  config.development_address = std::move(*development);
  // Only the origin of the front-end address counts (own content); its path is "/dashboard".
  auto front_end = parse_built_in_address(front_end_origin_text(), "front-end origin");
  if (!front_end) return std::unexpected(front_end.error());
  config.front_end_address = window::app_address(*front_end, "/dashboard");
  config.development_build = is_development_build();

  config.webview_runtime = WebviewRuntime::SystemInstalled;
  const auto pixels = app_icon_32_rgba();
  config.fallback_window_icon = toolkit::IconImage{
      kAppIconSize, kAppIconSize, std::vector<std::uint8_t>(pixels.begin(), pixels.end())};

  config.deep_link_schemes = {"velmaris"};
  config.page_permissions = built_in_permission_table();
  config.packaging_icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                            "icons/icon.icns", "icons/icon.ico"};
  return config;
}

toolkit::AppIdentity app_identity(const BuiltInConfig& config) {
  return {config.identifier, config.product_name, config.version};
}

// The shell would also count its internal content origin as own content, the one that serves
// `embedded_content`. That table is empty, so the shell serves nothing from there and no page
// can come from it: only the front-end comparison remains.
const url::Url& own_content_address(const BuiltInConfig& config) {
  return config.development_build ? config.development_address : config.front_end_address;
}

page::PermissionTable built_in_permission_table() {
  return page::PermissionTable({page::GrantRow{
      .command = "plugin:" + std::string(deeplink::plugin_name) + "|get_current",
      .origin_kind = page::OriginKind::OwnContent,
      .window_patterns = {std::string(window::main_window_label)},
      .webview_patterns = {},
  }});
}

}  // namespace velmaris::app
