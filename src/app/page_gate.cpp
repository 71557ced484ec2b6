#include "app/page_gate.h"

#include "page/permissions.h"

namespace velmaris::app {

toolkit::PageRequestGate page_request_gate(std::shared_ptr<const BuiltInConfig> config) {
  return [config = std::move(config)](
             const toolkit::PageRequest& request) -> std::expected<void, std::string> {
    auto decision =
        page::decide_page_request(own_content_address(*config), config->page_permissions, request);
    if (!decision) return std::unexpected(std::move(decision.error()));
    return {};
  };
}

}  // namespace velmaris::app
