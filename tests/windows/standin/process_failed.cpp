// ProcessFailed: a process of the runtime ended unexpectedly or stopped responding.
#include <string>
#include <string_view>

#include "raised_events.h"
#include "scripted_events.h"
#include "text.h"

namespace velmaris::standin {

namespace {

// https://learn.microsoft.com/en-us/microsoft-edge/webview2/reference/win32/icorewebview2processfailedeventargs
class ProcessFailedEventArgs final
    : public ComObject<ProcessFailedEventArgs, Unimplemented<ICoreWebView2ProcessFailedEventArgs>> {
 public:
  explicit ProcessFailedEventArgs(COREWEBVIEW2_PROCESS_FAILED_KIND kind) : kind_(kind) {}
  static constexpr const IID* kInterfaces[] = {&IID_ICoreWebView2ProcessFailedEventArgs};

  HRESULT STDMETHODCALLTYPE get_ProcessFailedKind(COREWEBVIEW2_PROCESS_FAILED_KIND* kind) override {
    if (kind == nullptr) return E_POINTER;
    *kind = kind_;
    return S_OK;
  }

 private:
  COREWEBVIEW2_PROCESS_FAILED_KIND kind_;
};

// CoreWebView2ProcessFailedKind's names, in the order of COREWEBVIEW2_PROCESS_FAILED_KIND.
// https://learn.microsoft.com/en-us/dotnet/api/microsoft.web.webview2.core.corewebview2processfailedkind
constexpr std::string_view kProcessFailedKindNames[] = {
    "BrowserProcessExited",     "RenderProcessExited",      "RenderProcessUnresponsive",
    "FrameRenderProcessExited", "UtilityProcessExited",     "SandboxHelperProcessExited",
    "GpuProcessExited",         "PpapiPluginProcessExited", "PpapiBrokerProcessExited",
    "UnknownProcessExited",
};

}  // namespace

void raise_process_failed(const ComPtr<WebView>& webview, const Json& line, Done done) {
  raise_process_failed_named(webview, to_utf8(text_field(line, "kind")));
  done();
}

void raise_process_failed_named(const ComPtr<WebView>& webview, const std::string& name) {
  std::size_t kind = 0;
  while (kind < std::size(kProcessFailedKindNames) && kProcessFailedKindNames[kind] != name) ++kind;
  if (kind == std::size(kProcessFailedKindNames)) {
    webview->runtime()->transcript.write(
        Json{{"event", "ProcessFailed"}, {"kind", name}, {"error", "no such kind"}});
    return;
  }
  const auto failed = static_cast<COREWEBVIEW2_PROCESS_FAILED_KIND>(kind);
  auto args = make<ProcessFailedEventArgs>(failed);
  webview->events().process_failed.raise(static_cast<ICoreWebView2*>(webview.Get()), args.Get());
  webview->runtime()->transcript.write(Json{{"event", "ProcessFailed"}, {"kind", name}});
  // "The WebView automatically moves to the Closed state. The app has to recreate a new
  // WebView to recover from this failure."
  if (failed == COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED) webview->close();
}

}  // namespace velmaris::standin
