// COM plumbing for the WebView2 backend: smart pointers, handler objects made from lambdas,
// owned out-strings and event registrations that unregister themselves.
#pragma once

#include <windows.h>
#include <wrl/client.h>

#include <atomic>
#include <functional>
#include <string>
#include <utility>

#include "base/error.h"
#include "base/win32/os_error.h"
#include "toolkit/win32/webview2.h"

namespace velmaris::toolkit::win32 {

using Microsoft::WRL::ComPtr;

// The IUnknown of a COM object of ours that implements `Interface`, known to callers by
// `iid`: counted references, deleted with its last one. New virtual functions of a derived
// class, this destructor among them, come after the interface's own in the table, so the
// layout callers see stays the interface's.
template <class Interface>
class ComObject : public Interface {
 public:
  explicit ComObject(const IID& iid) : iid_(iid) {}
  ComObject(const ComObject&) = delete;
  ComObject& operator=(const ComObject&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, iid_)) {
      *object = static_cast<Interface*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

 protected:
  virtual ~ComObject() = default;

 private:
  const IID& iid_;
  std::atomic<ULONG> references_{0};
};

// `Interface` is one of WebView2's callback interfaces: IUnknown plus one Invoke method.
// The SDK's own helper for this (WRL's Callback) is not part of mingw-w64.
template <class Interface, class Method = decltype(&Interface::Invoke)>
class Handler;

template <class Interface, class... Args>
class Handler<Interface, HRESULT (STDMETHODCALLTYPE Interface::*)(Args...)> final
    : public ComObject<Interface> {
 public:
  using Function = std::function<HRESULT(Args...)>;

  Handler(const IID& iid, Function function)
      : ComObject<Interface>(iid), function_(std::move(function)) {}

  HRESULT STDMETHODCALLTYPE Invoke(Args... args) override {
    // A handler may unregister itself from inside Invoke, which can drop the source's last
    // reference to this object; it must live until Invoke has returned.
    ComPtr<Interface> keep_alive(this);
    return function_(args...);
  }

 private:
  ~Handler() override = default;

  Function function_;
};

// A new handler object. `iid` is the handler interface's IID_... constant from WebView2.h.
template <class Interface, class Function>
[[nodiscard]] ComPtr<Interface> make_handler(const IID& iid, Function&& function) {
  return ComPtr<Interface>(new Handler<Interface>(iid, std::forward<Function>(function)));
}

// A string that a COM method allocated with CoTaskMemAlloc and handed over.
class CoTaskString {
 public:
  CoTaskString() = default;
  CoTaskString(const CoTaskString&) = delete;
  CoTaskString& operator=(const CoTaskString&) = delete;
  ~CoTaskString() { CoTaskMemFree(text_); }

  [[nodiscard]] LPWSTR* put() {
    CoTaskMemFree(text_);
    text_ = nullptr;
    return &text_;
  }
  [[nodiscard]] std::wstring_view view() const {
    return text_ == nullptr ? std::wstring_view() : std::wstring_view(text_);
  }
  [[nodiscard]] bool empty() const { return text_ == nullptr || *text_ == L'\0'; }

 private:
  LPWSTR text_ = nullptr;
};

// An event subscription of a WebView2 object; the destructor unsubscribes.
class EventRegistration {
 public:
  EventRegistration() = default;
  EventRegistration(std::function<void(EventRegistrationToken)> remove,
                    EventRegistrationToken token)
      : remove_(std::move(remove)), token_(token) {}
  EventRegistration(EventRegistration&& other) noexcept
      : remove_(std::exchange(other.remove_, nullptr)), token_(other.token_) {}
  EventRegistration& operator=(EventRegistration&& other) noexcept {
    if (this != &other) {
      reset();
      remove_ = std::exchange(other.remove_, nullptr);
      token_ = other.token_;
    }
    return *this;
  }
  EventRegistration(const EventRegistration&) = delete;
  EventRegistration& operator=(const EventRegistration&) = delete;
  ~EventRegistration() { reset(); }

  void reset() {
    if (auto remove = std::exchange(remove_, nullptr)) remove(token_);
  }

 private:
  std::function<void(EventRegistrationToken)> remove_;
  EventRegistrationToken token_{};
};

// A failed HRESULT as an error value, in the one format of base/win32/os_error.h.
[[nodiscard]] inline Error hresult_error(std::string_view what, HRESULT result) {
  return base::win32::os_error(what, static_cast<unsigned long>(result));
}
[[nodiscard]] inline Status check(HRESULT result, std::string_view what) {
  if (SUCCEEDED(result)) return {};
  return std::unexpected(hresult_error(what, result));
}

// Subscribes `handler` with the source's add_/remove_ pair; the registration keeps the source
// alive so that unsubscribing always has something to talk to.
template <class Source, class HandlerInterface>
[[nodiscard]] Result<EventRegistration> subscribe(
    Source* source,
    HRESULT (STDMETHODCALLTYPE Source::*add)(HandlerInterface*, EventRegistrationToken*),
    HRESULT (STDMETHODCALLTYPE Source::*remove)(EventRegistrationToken),
    const ComPtr<HandlerInterface>& handler, std::string_view what) {
  EventRegistrationToken token{};
  if (auto status = check((source->*add)(handler.Get(), &token), what); !status) {
    return std::unexpected(status.error());
  }
  ComPtr<Source> owner(source);
  return EventRegistration(
      [owner, remove](EventRegistrationToken token) { (owner.Get()->*remove)(token); }, token);
}

}  // namespace velmaris::toolkit::win32
