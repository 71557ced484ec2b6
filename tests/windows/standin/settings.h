// ICoreWebView2Settings2 of a web view: the user agent; every other setting is unimplemented.
// https://learn.microsoft.com/en-us/microsoft-edge/webview2/reference/win32/icorewebview2settings2
#pragma once

#include <string>

#include "com_object.h"
#include "runtime.h"
#include "unimplemented.h"

namespace velmaris::standin {

class Settings final : public ComObject<Settings, Unimplemented<ICoreWebView2Settings2>> {
 public:
  explicit Settings(RuntimePtr runtime) : runtime_(std::move(runtime)) {}
  static constexpr const IID* kInterfaces[] = {&IID_ICoreWebView2Settings,
                                               &IID_ICoreWebView2Settings2};

  HRESULT STDMETHODCALLTYPE get_UserAgent(LPWSTR* user_agent) override;
  HRESULT STDMETHODCALLTYPE put_UserAgent(LPCWSTR user_agent) override;

 private:
  RuntimePtr runtime_;
  // What the runtime sends when the host sets none; only its presence matters here.
  std::wstring user_agent_ = L"Mozilla/5.0 (Windows NT 10.0; Win64; x64) WebView2 stand-in";
};

}  // namespace velmaris::standin
