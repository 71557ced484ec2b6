// The configuration record compiled into the program. Nothing outside the program changes it:
// no file, environment variable, registry value or command-line option.
#pragma once

#include <expected>
#include <map>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/semver.h"
#include "page/permissions.h"
#include "toolkit/identity.h"
#include "toolkit/window.h"
#include "url/url.h"

namespace velmaris::app {

enum class WebviewRuntime { SystemInstalled, FixedCopy };

struct WindowDescription {
  std::string label;
  std::string url;
};

struct EmbeddedAsset {
  std::vector<std::uint8_t> compressed;
  std::vector<std::string> content_security_hashes;
};

// Read-only once built: the application hands out const references only.
struct BuiltInConfig {
  // Identity
  std::string product_name;
  std::string version;
  std::string identifier;
  std::string package_name;
  std::string package_description;
  std::string package_authors;
  base::SemVer package_version;
  // Web front end
  url::Url development_address;
  url::Url front_end_address;
  bool development_build = false;
  // Windows and web view
  std::vector<WindowDescription> startup_windows;
  WebviewRuntime webview_runtime = WebviewRuntime::SystemInstalled;
  toolkit::IconImage fallback_window_icon;
  // Plug-in settings
  std::vector<std::string> deep_link_schemes;
  // Content and permissions
  std::map<std::string, EmbeddedAsset> embedded_content;
  page::PermissionTable page_permissions;
  // Packaging
  std::vector<std::string> packaging_icons;
};

[[nodiscard]] Result<BuiltInConfig> build_built_in_config();

// The identity the toolkit is built with: identifier, product name, version.
[[nodiscard]] toolkit::AppIdentity app_identity(const BuiltInConfig& config);

// The address whose origin is own content for the page permissions: the front end's, or in a
// development build the development server's, which serves the pages there.
[[nodiscard]] const url::Url& own_content_address(const BuiltInConfig& config);

// This program's permission table: the deep-link service's "get_current" for own content in
// the main window, nothing else.
[[nodiscard]] page::PermissionTable built_in_permission_table();

}  // namespace velmaris::app
