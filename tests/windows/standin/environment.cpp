#include "environment.h"

#include "controller.h"

namespace velmaris::standin {

// "Asynchronously create a new WebView": the controller comes through the handler, from the
// message loop, never inside this call.
// https://learn.microsoft.com/en-us/microsoft-edge/webview2/reference/win32/icorewebview2environment#createcorewebview2controller
HRESULT Environment::CreateCoreWebView2Controller(
    HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) {
  runtime_->transcript.write(call("CreateCoreWebView2Controller"));
  if (handler == nullptr) return E_POINTER;
  if (!IsWindow(parent)) return E_INVALIDARG;
  ComPtr<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler> completed(handler);
  const RuntimePtr runtime = runtime_;
  runtime_->tasks->post([runtime, completed] {
    if (const auto failure = runtime->knobs.failure("CreateCoreWebView2Controller")) {
      (void)completed->Invoke(*failure, nullptr);
      return;
    }
    auto controller = make<Controller>(runtime);
    (void)completed->Invoke(S_OK, controller.Get());
  });
  return S_OK;
}

}  // namespace velmaris::standin
