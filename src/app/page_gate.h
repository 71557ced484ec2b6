// The page permissions of the configuration record as the toolkit's page-request gate.
#pragma once

#include <memory>

#include "app/built_in_config.h"
#include "toolkit/application.h"

namespace velmaris::app {

// A request passes when the record's permission table lets it (see page/permissions.h), with
// the record's own-content origin.
[[nodiscard]] toolkit::PageRequestGate page_request_gate(
    std::shared_ptr<const BuiltInConfig> config);

}  // namespace velmaris::app
