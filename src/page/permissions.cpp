#include "page/permissions.h"

#include <algorithm>

#include "app/built_in_config.h"
#include "page/label_pattern.h"
#include "toolkit/bridge.h"
#include "url/url.h"

namespace velmaris::page {
namespace {

constexpr std::string_view kPluginPrefix = "plugin:";

bool any_pattern_matches(const std::vector<std::string>& patterns, std::string_view label) {
  return std::ranges::any_of(
      patterns, [&](const std::string& pattern) { return matches_label_pattern(pattern, label); });
}

// Own content is the origin of `front_end_address`; a development build serves its pages from
// the development server, so there the development address's origin takes its place.
const url::Url& own_content_address(const app::BuiltInConfig& config) {
  return config.development_build ? config.development_address : config.front_end_address;
}

// The shell would also count its internal content origin as own content, the one that serves
// `embedded_content`. That table is empty, so the shell serves nothing from there and no page
// can come from it: only the front-end comparison remains.
OriginKind classify_sender(const app::BuiltInConfig& config, std::string_view sender_address) {
  auto sender = url::parse(sender_address);
  if (!sender) return OriginKind::Remote;
  return url::same_origin(*sender, own_content_address(config)) ? OriginKind::OwnContent
                                                                : OriginKind::Remote;
}

}  // namespace

PermissionTable::PermissionTable(std::vector<GrantRow> rows) : rows_(std::move(rows)) {}

std::vector<GrantRow> PermissionTable::applicable_rows(std::string_view command, OriginKind kind,
                                                       std::string_view window_label,
                                                       std::string_view webview_label) const {
  std::vector<GrantRow> found;
  if (!mutex_) return found;  // a moved-from table grants nothing
  std::lock_guard lock(*mutex_);
  for (const auto& row : rows_) {
    if (row.command != command || row.origin_kind != kind) continue;
    if (any_pattern_matches(row.webview_patterns, webview_label) ||
        any_pattern_matches(row.window_patterns, window_label)) {
      found.push_back(row);
    }
  }
  return found;
}

PermissionTable built_in_permission_table() {
  return PermissionTable({GrantRow{
      .command = "plugin:deep-link|get_current",
      .origin_kind = OriginKind::OwnContent,
      .window_patterns = {"main"},
      .webview_patterns = {},
  }});
}

std::expected<std::vector<GrantRow>, std::string> decide_page_request(
    const app::BuiltInConfig& config, const toolkit::PageRequest& request) {
  const OriginKind kind = classify_sender(config, request.origin_address);
  // The rows are copied out under the table's lock; the command later runs without it.
  auto rows = config.page_permissions.applicable_rows(request.command, kind, request.window_label,
                                                      request.webview_label);
  const bool plugin_command = request.command.starts_with(kPluginPrefix);
  if ((plugin_command || kind == OriginKind::Remote) && rows.empty() &&
      request.command != toolkit::kChannelDataCommand) {
    return std::unexpected("Command " + request.command + " not allowed by ACL");
  }
  return rows;
}

}  // namespace velmaris::page
