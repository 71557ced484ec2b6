// Page permissions: which page requests the shell carries out, for which window and which
// page origin.
#pragma once

#include <expected>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/backend.h"
#include "url/url.h"

namespace velmaris::page {

enum class OriginKind { OwnContent, Remote };

struct GrantRow {
  std::string command;  // full name, "plugin:<plugin>|<command>" or an application command
  OriginKind origin_kind = OriginKind::OwnContent;
  std::vector<std::string> window_patterns;   // shell-style wildcards
  std::vector<std::string> webview_patterns;  // shell-style wildcards
  friend bool operator==(const GrantRow&, const GrantRow&) = default;
};

// Fixed for the life of the process; looked up under its own lock.
class PermissionTable {
 public:
  PermissionTable() = default;
  explicit PermissionTable(std::vector<GrantRow> rows);

  // Copies of the rows for `command` whose origin kind is `kind` and of which a web-view
  // pattern matches `webview_label` or a window pattern matches `window_label`.
  [[nodiscard]] std::vector<GrantRow> applicable_rows(std::string_view command, OriginKind kind,
                                                      std::string_view window_label,
                                                      std::string_view webview_label) const;

 private:
  std::vector<GrantRow> rows_;
  std::unique_ptr<std::mutex> mutex_ = std::make_unique<std::mutex>();
};

// Leave to proceed with the applicable rows, or the refusal text the page receives. A sender
// of the same origin as `own_content_address` is own content, every other one is remote. A
// plug-in command, and any command of a remote page, needs an applicable row.
[[nodiscard]] std::expected<std::vector<GrantRow>, std::string> decide_page_request(
    const url::Url& own_content_address, const PermissionTable& table,
    const toolkit::PageRequest& request);

}  // namespace velmaris::page
