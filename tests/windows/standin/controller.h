// The controller: the web view's place in the host's window (bounds, visibility, focus) and
// its end (Close).
// https://learn.microsoft.com/en-us/microsoft-edge/webview2/reference/win32/icorewebview2controller
#pragma once

#include <memory>

#include "com_object.h"
#include "engine_link.h"
#include "runtime.h"
#include "unimplemented.h"
#include "webview.h"

namespace velmaris::standin {

class Controller final : public ComObject<Controller, Unimplemented<ICoreWebView2Controller>> {
 public:
  // With an engine link, the web view is the engine's.
  Controller(RuntimePtr runtime, std::unique_ptr<EngineLink> engine);
  static constexpr const IID* kInterfaces[] = {&IID_ICoreWebView2Controller};

  HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL visible) override;
  HRESULT STDMETHODCALLTYPE put_Bounds(RECT bounds) override;
  HRESULT STDMETHODCALLTYPE MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON reason) override;
  HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() override;
  HRESULT STDMETHODCALLTYPE Close() override;
  HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** webview) override;

 private:
  RuntimePtr runtime_;
  ComPtr<WebView> webview_;
  bool closed_ = false;
};

}  // namespace velmaris::standin
