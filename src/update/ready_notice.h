// The desktop's one notification that a newer version is staged and waits for the window to
// close. It stays in the notification area for as long as its owner lives, so that clicking it
// later still says what will happen.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "base/error.h"

namespace velmaris::update {

[[nodiscard]] std::string ready_notice_text(std::string_view version);

// Removes the notification when it goes.
class ReadyNotice {
 public:
  virtual ~ReadyNotice() = default;
};

// Shows the notification; on the thread that runs the program's window messages.
[[nodiscard]] Result<std::unique_ptr<ReadyNotice>> show_ready_notice(std::string_view version);

}  // namespace velmaris::update
