// ICoreWebView2Settings2 of a web view: the user agent, developer tools and the default context
// menus; every other setting is unimplemented.
// https://learn.microsoft.com/en-us/microsoft-edge/webview2/reference/win32/icorewebview2settings2
#pragma once

#include <functional>
#include <string>

#include "com_object.h"
#include "runtime.h"
#include "unimplemented.h"

namespace velmaris::standin {

class Settings final : public ComObject<Settings, Unimplemented<ICoreWebView2Settings2>> {
 public:
  // `user_agent_set` hears of each user agent the host sets (the engine's web view applies it).
  Settings(RuntimePtr runtime, std::function<void(const std::wstring&)> user_agent_set)
      : runtime_(std::move(runtime)), user_agent_set_(std::move(user_agent_set)) {}
  static constexpr const IID* kInterfaces[] = {&IID_ICoreWebView2Settings,
                                               &IID_ICoreWebView2Settings2};

  HRESULT STDMETHODCALLTYPE put_UserAgent(LPCWSTR user_agent) override;
  HRESULT STDMETHODCALLTYPE put_AreDevToolsEnabled(BOOL enabled) override;
  HRESULT STDMETHODCALLTYPE put_AreDefaultContextMenusEnabled(BOOL enabled) override;

 private:
  RuntimePtr runtime_;
  std::function<void(const std::wstring&)> user_agent_set_;
};

}  // namespace velmaris::standin
