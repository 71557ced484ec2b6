#include "environment.h"

#include "controller.h"
#include "engine_link.h"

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
  runtime_->tasks->post_after(
      runtime_->knobs.delay("CreateCoreWebView2Controller"), [runtime, completed] {
        if (const auto failure = runtime->knobs.failure("CreateCoreWebView2Controller")) {
          (void)completed->Invoke(*failure, nullptr);
          return;
        }
        std::unique_ptr<EngineLink> engine;
        if (const std::string& address = runtime->knobs.engine_address(); !address.empty()) {
          auto connected = EngineLink::connect(address, runtime);
          if (!connected) {
            runtime->transcript.write(Json{
                {"engine", "unreachable"}, {"address", address}, {"error", connected.error()}});
            (void)completed->Invoke(HRESULT_FROM_WIN32(WSAECONNREFUSED), nullptr);
            return;
          }
          engine = std::move(*connected);
        }
        auto controller = make<Controller>(runtime, std::move(engine));
        (void)completed->Invoke(S_OK, controller.Get());
      });
  return S_OK;
}

}  // namespace velmaris::standin
