// IUnknown for the stand-in's objects. Each object implements one WebView2 interface together
// with the versions it inherits from, so every interface it answers for is the same pointer.
#pragma once

#include <windows.h>
#include <wrl/client.h>

#include <atomic>
#include <utility>

namespace velmaris::standin {

using Microsoft::WRL::ComPtr;

// `Base` is the interface (or its Unimplemented<> stand-in) the object derives from;
// `Derived::kInterfaces` lists the IIDs it answers QueryInterface for besides IUnknown.
// https://learn.microsoft.com/en-us/windows/win32/api/unknwn/nf-unknwn-iunknown-queryinterface(refiid_void)
template <class Derived, class Base>
class ComObject : public Base {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    bool known = IsEqualIID(iid, IID_IUnknown);
    for (const IID* candidate : Derived::kInterfaces) known = known || IsEqualIID(iid, *candidate);
    if (!known) return E_NOINTERFACE;
    *object = static_cast<Base*>(this);
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) delete static_cast<Derived*>(this);
    return left;
  }

 protected:
  ComObject() = default;
  ~ComObject() = default;

 private:
  std::atomic<ULONG> references_{0};
};

// A new object, owned by the pointer it comes in.
template <class T, class... Args>
[[nodiscard]] ComPtr<T> make(Args&&... args) {
  return ComPtr<T>(new T(std::forward<Args>(args)...));
}

}  // namespace velmaris::standin
