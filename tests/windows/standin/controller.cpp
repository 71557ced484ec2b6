#include "controller.h"

namespace velmaris::standin {

Controller::Controller(RuntimePtr runtime, std::unique_ptr<EngineLink> engine)
    : runtime_(std::move(runtime)), webview_(make<WebView>(runtime_, std::move(engine))) {}

HRESULT Controller::put_IsVisible(BOOL visible) {
  runtime_->transcript.write(call("put_IsVisible", {{"value", visible != FALSE}}));
  return closed_ ? kClosedResult : S_OK;
}

HRESULT Controller::put_Bounds(RECT bounds) {
  runtime_->transcript.write(call("put_Bounds", {{"left", bounds.left},
                                                 {"top", bounds.top},
                                                 {"right", bounds.right},
                                                 {"bottom", bounds.bottom}}));
  return closed_ ? kClosedResult : S_OK;
}

HRESULT Controller::MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON reason) {
  runtime_->transcript.write(call("MoveFocus", {{"reason", reason}}));
  return closed_ ? kClosedResult : S_OK;
}

HRESULT Controller::NotifyParentWindowPositionChanged() {
  runtime_->transcript.write(call("NotifyParentWindowPositionChanged"));
  return closed_ ? kClosedResult : S_OK;
}

// "After running Close, all methods fail and event handlers stop running. Specifically, the
// WebView releases the associated references to any associated event handlers."
// https://learn.microsoft.com/en-us/microsoft-edge/webview2/reference/win32/icorewebview2controller#close
HRESULT Controller::Close() {
  runtime_->transcript.write(call("Close"));
  if (closed_) return S_OK;
  closed_ = true;
  webview_->close();
  // Nothing the runtime still had queued happens after Close.
  runtime_->tasks->close();
  return S_OK;
}

HRESULT Controller::get_CoreWebView2(ICoreWebView2** webview) {
  if (webview == nullptr) return E_POINTER;
  if (closed_) {
    *webview = nullptr;
    return kClosedResult;
  }
  ComPtr<ICoreWebView2> copy = webview_;
  *webview = copy.Detach();
  return S_OK;
}

}  // namespace velmaris::standin
