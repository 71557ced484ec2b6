#include "page/permissions.h"

#include <algorithm>

#include "page/label_pattern.h"

namespace velmaris::page {
namespace {

constexpr std::string_view kPluginPrefix = "plugin:";

bool any_pattern_matches(const std::vector<std::string>& patterns, std::string_view label) {
  return std::ranges::any_of(
      patterns, [&](const std::string& pattern) { return matches_label_pattern(pattern, label); });
}

OriginKind classify_sender(const url::Url& own_content_address, std::string_view sender_address) {
  auto sender = url::parse(sender_address);
  if (!sender) return OriginKind::Remote;
  return url::same_origin(*sender, own_content_address) ? OriginKind::OwnContent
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

std::expected<std::vector<GrantRow>, std::string> decide_page_request(
    const url::Url& own_content_address, const PermissionTable& table,
    const toolkit::PageRequest& request) {
  const OriginKind kind = classify_sender(own_content_address, request.origin_address);
  // The rows are copied out under the table's lock; the command later runs without it.
  auto rows =
      table.applicable_rows(request.command, kind, request.window_label, request.webview_label);
  const bool plugin_command = request.command.starts_with(kPluginPrefix);
  if ((plugin_command || kind == OriginKind::Remote) && rows.empty()) {
    return std::unexpected("Command " + request.command + " not allowed by ACL");
  }
  return rows;
}

}  // namespace velmaris::page
