// The environment: where controllers come from.
// https://learn.microsoft.com/en-us/microsoft-edge/webview2/reference/win32/icorewebview2environment
#pragma once

#include "com_object.h"
#include "runtime.h"
#include "unimplemented.h"

namespace velmaris::standin {

class Environment final : public ComObject<Environment, Unimplemented<ICoreWebView2Environment>> {
 public:
  explicit Environment(RuntimePtr runtime) : runtime_(std::move(runtime)) {}
  static constexpr const IID* kInterfaces[] = {&IID_ICoreWebView2Environment};

  HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
      HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) override;

  [[nodiscard]] const RuntimePtr& runtime() const { return runtime_; }

 private:
  RuntimePtr runtime_;
};

}  // namespace velmaris::standin
