#include "toolkit/win32/download_interrupt_reason.h"

#include <array>
#include <string_view>

namespace velmaris::toolkit::win32 {

std::string describe_interrupt_reason(COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON reason) {
  // In the order of the enumeration, which numbers its values from 0 without gaps.
  static constexpr std::array<std::string_view, 30> kTexts = {
      "interrupted",
      "file failed",
      "file access denied",
      "no space left for the file",
      "file name too long",
      "file too large",
      "file malicious",
      "transient file error",
      "file blocked by policy",
      "file security check failed",
      "file too short",
      "file hash mismatch",
      "network failed",
      "network timeout",
      "network disconnected",
      "server down",
      "invalid network request",
      "server failed",
      "server does not support ranges",
      "server sent bad content",
      "server unauthorized",
      "server certificate problem",
      "server forbidden",
      "unexpected server response",
      "server content length mismatch",
      "cross-origin redirect",
      "user canceled",
      "user shutdown",
      "user paused",
      "download process crashed",
  };
  static_assert(COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_DOWNLOAD_PROCESS_CRASHED + 1 ==
                kTexts.size());
  const auto index = static_cast<std::size_t>(reason);
  if (index < kTexts.size()) return std::string(kTexts[index]);
  return "interrupted (reason " + std::to_string(index) + ")";
}

}  // namespace velmaris::toolkit::win32
