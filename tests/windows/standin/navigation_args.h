// The event args of NavigationStarting and NavigationCompleted, and the names of
// WebView2's web error statuses; shared by the scripted navigations and the engine's.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "com_object.h"
#include "text.h"
#include "unimplemented.h"
#include "webview.h"

namespace velmaris::standin {

// https://learn.microsoft.com/en-us/microsoft-edge/webview2/reference/win32/icorewebview2navigationstartingeventargs
class NavigationStartingEventArgs final
    : public ComObject<NavigationStartingEventArgs,
                       Unimplemented<ICoreWebView2NavigationStartingEventArgs>> {
 public:
  NavigationStartingEventArgs(std::wstring uri, bool user_initiated, bool redirected,
                              std::uint64_t id)
      : uri_(std::move(uri)), user_initiated_(user_initiated), redirected_(redirected), id_(id) {}
  static constexpr const IID* kInterfaces[] = {&IID_ICoreWebView2NavigationStartingEventArgs};

  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return copy_out(uri_, uri); }
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* value) override {
    return answer(user_initiated_, value);
  }
  HRESULT STDMETHODCALLTYPE get_IsRedirected(BOOL* value) override {
    return answer(redirected_, value);
  }
  HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* value) override { return answer(cancel_, value); }
  HRESULT STDMETHODCALLTYPE put_Cancel(BOOL value) override {
    cancel_ = value != FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* id) override {
    if (id == nullptr) return E_POINTER;
    *id = id_;
    return S_OK;
  }

  [[nodiscard]] bool cancel() const { return cancel_; }

 private:
  static HRESULT answer(bool flag, BOOL* value) {
    if (value == nullptr) return E_POINTER;
    *value = flag ? TRUE : FALSE;
    return S_OK;
  }

  std::wstring uri_;
  bool user_initiated_;
  bool redirected_;
  std::uint64_t id_;
  bool cancel_ = false;
};

// https://learn.microsoft.com/en-us/microsoft-edge/webview2/reference/win32/icorewebview2navigationcompletedeventargs
// https://learn.microsoft.com/en-us/microsoft-edge/webview2/reference/win32/icorewebview2navigationcompletedeventargs2
class NavigationCompletedEventArgs final
    : public ComObject<NavigationCompletedEventArgs,
                       Unimplemented<ICoreWebView2NavigationCompletedEventArgs2>> {
 public:
  NavigationCompletedEventArgs(std::uint64_t id, std::optional<FailedCompletion> failure)
      : id_(id), failure_(failure) {}
  static constexpr const IID* kInterfaces[] = {&IID_ICoreWebView2NavigationCompletedEventArgs,
                                               &IID_ICoreWebView2NavigationCompletedEventArgs2};

  HRESULT STDMETHODCALLTYPE get_IsSuccess(BOOL* value) override {
    if (value == nullptr) return E_POINTER;
    *value = failure_ ? FALSE : TRUE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_WebErrorStatus(COREWEBVIEW2_WEB_ERROR_STATUS* value) override {
    if (value == nullptr) return E_POINTER;
    *value = failure_ ? failure_->status : COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* id) override {
    if (id == nullptr) return E_POINTER;
    *id = id_;
    return S_OK;
  }
  // "The HTTP status code of the navigation if it involved an HTTP request": a page that
  // loaded was answered with 200 here.
  HRESULT STDMETHODCALLTYPE get_HttpStatusCode(int* value) override {
    if (value == nullptr) return E_POINTER;
    *value = failure_ ? failure_->http_status : 200;
    return S_OK;
  }

 private:
  std::uint64_t id_;
  std::optional<FailedCompletion> failure_;
};

// A status by its name in CoreWebView2WebErrorStatus ("CannotConnect"); nothing for another
// name.
[[nodiscard]] std::optional<COREWEBVIEW2_WEB_ERROR_STATUS> web_error_status_named(
    std::string_view name);

}  // namespace velmaris::standin
