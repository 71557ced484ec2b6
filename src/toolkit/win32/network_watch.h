// The system's word that the network is reachable again: the Network List Manager's
// connectivity events.
// https://learn.microsoft.com/en-us/windows/win32/api/netlistmgr/nn-netlistmgr-inetworklistmanagerevents
#pragma once

#include <windows.h>

#include <memory>

#include "toolkit/window.h"

namespace velmaris::toolkit::win32 {

class NetworkWatch {
 public:
  // Starts listening on this thread's apartment. Nothing when the Network List Manager cannot
  // be reached: the shell's own retries still run without it.
  [[nodiscard]] static std::unique_ptr<NetworkWatch> start(NetworkBackHandler on_back);

  NetworkWatch(const NetworkWatch&) = delete;
  NetworkWatch& operator=(const NetworkWatch&) = delete;
  ~NetworkWatch();

 private:
  struct Subscription;
  explicit NetworkWatch(std::unique_ptr<Subscription> subscription);
  std::unique_ptr<Subscription> subscription_;
};

}  // namespace velmaris::toolkit::win32
