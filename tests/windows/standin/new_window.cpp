// NewWindowRequested: the page asks for a new window (window.open, a link with a target).
#include <memory>
#include <utility>

#include "deferral.h"
#include "raised_events.h"
#include "scripted_events.h"
#include "text.h"

namespace velmaris::standin {

namespace {

// https://learn.microsoft.com/en-us/microsoft-edge/webview2/reference/win32/icorewebview2newwindowrequestedeventargs
class NewWindowRequestedEventArgs final
    : public ComObject<NewWindowRequestedEventArgs,
                       Unimplemented<ICoreWebView2NewWindowRequestedEventArgs>> {
 public:
  NewWindowRequestedEventArgs(std::wstring uri, bool user_initiated,
                              std::shared_ptr<EventOutcome> outcome)
      : uri_(std::move(uri)), user_initiated_(user_initiated), outcome_(std::move(outcome)) {}
  static constexpr const IID* kInterfaces[] = {&IID_ICoreWebView2NewWindowRequestedEventArgs};

  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return copy_out(uri_, uri); }
  HRESULT STDMETHODCALLTYPE put_NewWindow(ICoreWebView2* window) override {
    new_window_ = window;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_NewWindow(ICoreWebView2** window) override {
    if (window == nullptr) return E_POINTER;
    ComPtr<ICoreWebView2> copy = new_window_;
    *window = copy.Detach();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) override {
    handled_ = handled != FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Handled(BOOL* handled) override {
    if (handled == nullptr) return E_POINTER;
    *handled = handled_ ? TRUE : FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* value) override {
    if (value == nullptr) return E_POINTER;
    *value = user_initiated_ ? TRUE : FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** deferral) override {
    return outcome_->defer(deferral);
  }

  [[nodiscard]] const std::wstring& uri() const { return uri_; }
  [[nodiscard]] bool handled() const { return handled_; }
  [[nodiscard]] bool has_new_window() const { return new_window_ != nullptr; }

 private:
  std::wstring uri_;
  bool user_initiated_;
  std::shared_ptr<EventOutcome> outcome_;
  bool handled_ = false;
  ComPtr<ICoreWebView2> new_window_;
};

}  // namespace

void raise_new_window(const ComPtr<WebView>& webview, const std::wstring& uri, bool user_initiated,
                      std::function<void(bool popup)> outcome_done) {
  // The outcome reads the args through this cell, filled once they exist. Args and outcome
  // hold each other until the outcome has run and empties it.
  auto args_cell = std::make_shared<ComPtr<NewWindowRequestedEventArgs>>();
  auto outcome = std::make_shared<EventOutcome>(
      webview->runtime(), [webview, args_cell, outcome_done = std::move(outcome_done)] {
        const auto& args = *args_cell;
        // "If this is FALSE and no NewWindow is set, the WebView opens a popup window";
        // handled without a NewWindow, "no window loads".
        // https://learn.microsoft.com/en-us/microsoft-edge/webview2/reference/win32/icorewebview2newwindowrequestedeventargs#put_handled
        const bool popup = !args->handled() && !args->has_new_window();
        webview->runtime()->transcript.write(Json{{"event", "NewWindowRequested"},
                                                  {"uri", to_utf8(args->uri())},
                                                  {"handled", args->handled()},
                                                  {"popup", popup}});
        args_cell->Reset();
        outcome_done(popup);
      });
  *args_cell = make<NewWindowRequestedEventArgs>(uri, user_initiated, outcome);
  webview->events().new_window_requested.raise(static_cast<ICoreWebView2*>(webview.Get()),
                                               args_cell->Get());
  outcome->handlers_returned();
}

void raise_new_window_requested(const ComPtr<WebView>& webview, const Json& line, Done done) {
  const std::wstring uri = text_field(line, "uri");
  raise_new_window(webview, uri, bool_field(line, "userInitiated"),
                   [webview, uri, done](bool popup) {
                     if (popup) webview->open_popup(uri);
                     done();
                   });
}

}  // namespace velmaris::standin
