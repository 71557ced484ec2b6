#include "toolkit/win32/network_watch.h"

// After windows.h, which they build on.
#include <netlistmgr.h>
#include <ocidl.h>
#include <wrl/client.h>

#include <utility>

#include "toolkit/win32/com.h"

namespace velmaris::toolkit::win32 {

namespace {

bool has_internet(NLM_CONNECTIVITY connectivity) {
  return (connectivity & (NLM_CONNECTIVITY_IPV4_INTERNET | NLM_CONNECTIVITY_IPV6_INTERNET)) != 0;
}

}  // namespace

// The sink the Network List Manager calls; "back" is the step from no internet to internet.
// Outside the anonymous namespace: NetworkWatch::Subscription, declared in the header, holds it.
class NetworkListSink final : public ComObject<INetworkListManagerEvents> {
 public:
  NetworkListSink(NetworkBackHandler on_back, bool online)
      : ComObject(IID_INetworkListManagerEvents), on_back_(std::move(on_back)), online_(online) {}

  // https://learn.microsoft.com/en-us/windows/win32/api/netlistmgr/nf-netlistmgr-inetworklistmanagerevents-connectivitychanged
  HRESULT STDMETHODCALLTYPE ConnectivityChanged(NLM_CONNECTIVITY connectivity) override {
    const bool online = has_internet(connectivity);
    const bool back = online && !online_;
    online_ = online;
    if (back && on_back_) on_back_();
    return S_OK;
  }

  // The window is going away: no call may reach its handler any more.
  void forget() { on_back_ = nullptr; }

 private:
  ~NetworkListSink() override = default;

  NetworkBackHandler on_back_;
  bool online_;
};

struct NetworkWatch::Subscription {
  ComPtr<IConnectionPoint> point;
  ComPtr<NetworkListSink> sink;
  DWORD cookie = 0;

  ~Subscription() {
    sink->forget();
    (void)point->Unadvise(cookie);
  }
};

NetworkWatch::NetworkWatch(std::unique_ptr<Subscription> subscription)
    : subscription_(std::move(subscription)) {}

NetworkWatch::~NetworkWatch() = default;

std::unique_ptr<NetworkWatch> NetworkWatch::start(NetworkBackHandler on_back) {
  ComPtr<INetworkListManager> manager;
  if (FAILED(CoCreateInstance(CLSID_NetworkListManager, nullptr, CLSCTX_ALL,
                              IID_INetworkListManager,
                              reinterpret_cast<void**>(manager.GetAddressOf())))) {
    return nullptr;
  }
  NLM_CONNECTIVITY connectivity = NLM_CONNECTIVITY_DISCONNECTED;
  (void)manager->GetConnectivity(&connectivity);
  ComPtr<IConnectionPointContainer> container;
  ComPtr<IConnectionPoint> point;
  if (FAILED(manager.As(&container)) ||
      FAILED(container->FindConnectionPoint(IID_INetworkListManagerEvents, point.GetAddressOf()))) {
    return nullptr;
  }
  ComPtr<NetworkListSink> sink(new NetworkListSink(std::move(on_back), has_internet(connectivity)));
  DWORD cookie = 0;
  if (FAILED(point->Advise(sink.Get(), &cookie))) return nullptr;
  auto subscription = std::unique_ptr<Subscription>(
      new Subscription{.point = std::move(point), .sink = std::move(sink), .cookie = cookie});
  return std::unique_ptr<NetworkWatch>(new NetworkWatch(std::move(subscription)));
}

}  // namespace velmaris::toolkit::win32
