// How the Linux backend reads the engine's net error codes: only a server that could not be
// reached is retried, never the application's own answer or a load the engine stopped.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "toolkit/qt/qt_page_watch.h"

namespace velmaris::toolkit::qt {
namespace {

TEST(LoadFailureKind, ReadsTheEnginesErrorCodes) {
  const std::vector<std::pair<int, LoadFailureKind>> table = {
      {-7, LoadFailureKind::unreachable},    // timed out
      {-15, LoadFailureKind::unreachable},   // reset right after connecting
      {-21, LoadFailureKind::unreachable},   // the network changed
      {-100, LoadFailureKind::unreachable},  // connection closed
      {-101, LoadFailureKind::unreachable},  // connection reset
      {-102, LoadFailureKind::unreachable},  // connection refused
      {-106, LoadFailureKind::unreachable},  // offline
      {-200, LoadFailureKind::unreachable},  // certificate name
      {-324, LoadFailureKind::unreachable},  // empty response
      {-105, LoadFailureKind::unreachable},  // name not resolved
      {-800, LoadFailureKind::unreachable},  // DNS
      {-3, LoadFailureKind::cancelled},      // aborted
      {-2, LoadFailureKind::other},          // failed, no reason given
      {-20, LoadFailureKind::other},         // blocked by the client
      {-300, LoadFailureKind::other},        // invalid URL
      {-900, LoadFailureKind::other},        // past the DNS range
      {404, LoadFailureKind::answered},     {503, LoadFailureKind::answered},
  };
  for (const auto& [code, kind] : table) EXPECT_EQ(load_failure_kind(code), kind) << code;
}

}  // namespace
}  // namespace velmaris::toolkit::qt
