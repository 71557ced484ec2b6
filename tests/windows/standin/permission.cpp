// PermissionRequested: the page, or one of its frames, asks for a permission.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "deferral.h"
#include "raised_events.h"
#include "scripted_events.h"
#include "text.h"

namespace velmaris::standin {

namespace {

// https://learn.microsoft.com/en-us/microsoft-edge/webview2/reference/win32/icorewebview2permissionrequestedeventargs
class PermissionRequestedEventArgs final
    : public ComObject<PermissionRequestedEventArgs,
                       Unimplemented<ICoreWebView2PermissionRequestedEventArgs>> {
 public:
  PermissionRequestedEventArgs(std::wstring uri, COREWEBVIEW2_PERMISSION_KIND kind,
                               bool user_initiated, std::shared_ptr<EventOutcome> outcome)
      : uri_(std::move(uri)),
        kind_(kind),
        user_initiated_(user_initiated),
        outcome_(std::move(outcome)) {}
  static constexpr const IID* kInterfaces[] = {&IID_ICoreWebView2PermissionRequestedEventArgs};

  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return copy_out(uri_, uri); }
  HRESULT STDMETHODCALLTYPE get_PermissionKind(COREWEBVIEW2_PERMISSION_KIND* kind) override {
    if (kind == nullptr) return E_POINTER;
    *kind = kind_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* value) override {
    if (value == nullptr) return E_POINTER;
    *value = user_initiated_ ? TRUE : FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_State(COREWEBVIEW2_PERMISSION_STATE* state) override {
    if (state == nullptr) return E_POINTER;
    *state = state_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_State(COREWEBVIEW2_PERMISSION_STATE state) override {
    state_ = state;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** deferral) override {
    return outcome_->defer(deferral);
  }

  [[nodiscard]] COREWEBVIEW2_PERMISSION_STATE state() const { return state_; }

 private:
  std::wstring uri_;
  COREWEBVIEW2_PERMISSION_KIND kind_;
  bool user_initiated_;
  std::shared_ptr<EventOutcome> outcome_;
  COREWEBVIEW2_PERMISSION_STATE state_ = COREWEBVIEW2_PERMISSION_STATE_DEFAULT;
};

// CoreWebView2PermissionKind's names, in the order of COREWEBVIEW2_PERMISSION_KIND.
// https://learn.microsoft.com/en-us/dotnet/api/microsoft.web.webview2.core.corewebview2permissionkind
constexpr std::string_view kKindNames[] = {
    "UnknownPermission", "Microphone",   "Camera",        "Geolocation",
    "Notifications",     "OtherSensors", "ClipboardRead", "MultipleAutomaticDownloads",
    "FileReadWrite",     "Autoplay",     "LocalFonts",    "MidiSystemExclusiveMessages",
    "WindowManagement",
};

// "default" leaves the decision to the runtime, which prompts the user.
std::string_view state_name(COREWEBVIEW2_PERMISSION_STATE state) {
  switch (state) {
    case COREWEBVIEW2_PERMISSION_STATE_ALLOW:
      return "allow";
    case COREWEBVIEW2_PERMISSION_STATE_DENY:
      return "deny";
    default:
      return "default";
  }
}

}  // namespace

void raise_permission(const ComPtr<WebView>& webview, const std::wstring& uri,
                      const std::string& kind_name, bool user_initiated,
                      std::function<void(std::string_view state)> outcome) {
  std::size_t kind = 0;
  while (kind < std::size(kKindNames) && kKindNames[kind] != kind_name) ++kind;
  if (kind == std::size(kKindNames)) {
    webview->runtime()->transcript.write(
        Json{{"event", "PermissionRequested"}, {"kind", kind_name}, {"error", "no such kind"}});
    outcome("default");
    return;
  }
  // The outcome reads the args through this cell, filled once they exist. Args and outcome
  // hold each other until the outcome has run and empties it.
  auto args_cell = std::make_shared<ComPtr<PermissionRequestedEventArgs>>();
  auto event_outcome = std::make_shared<EventOutcome>(
      webview->runtime(), [webview, args_cell, uri, kind_name, outcome = std::move(outcome)] {
        const std::string_view state = state_name((*args_cell)->state());
        webview->runtime()->transcript.write(Json{{"event", "PermissionRequested"},
                                                  {"uri", to_utf8(uri)},
                                                  {"kind", kind_name},
                                                  {"state", state}});
        args_cell->Reset();
        outcome(state);
      });
  *args_cell = make<PermissionRequestedEventArgs>(
      uri, static_cast<COREWEBVIEW2_PERMISSION_KIND>(kind), user_initiated, event_outcome);
  webview->events().permission_requested.raise(static_cast<ICoreWebView2*>(webview.Get()),
                                               args_cell->Get());
  event_outcome->handlers_returned();
}

void raise_permission_requested(const ComPtr<WebView>& webview, const Json& line, Done done) {
  raise_permission(webview, text_field(line, "uri", webview->source()),
                   to_utf8(text_field(line, "kind")), bool_field(line, "userInitiated"),
                   [done](std::string_view) { done(); });
}

}  // namespace velmaris::standin
