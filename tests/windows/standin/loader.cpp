// The functions of WebView2Loader.dll the program calls: the version query, and the start of
// an environment.
// https://learn.microsoft.com/en-us/microsoft-edge/webview2/reference/win32/webview2-idl
#include <iterator>
#include <memory>

#include "environment.h"
#include "runtime.h"
#include "text.h"

namespace velmaris::standin {

HRESULT not_implemented(const char* method) {
  Transcript::from_environment().write(call(method, {{"result", "E_NOTIMPL"}}));
  return E_NOTIMPL;
}

namespace {

Json optional_text(PCWSTR text) { return text == nullptr ? Json() : Json(to_utf8(text)); }

// What the environment variable that a real loader appends to the browser's arguments holds
// when the environment is created; null when it is not set.
Json additional_arguments_variable() {
  wchar_t value[4096] = {};
  SetLastError(ERROR_SUCCESS);
  const DWORD got = GetEnvironmentVariableW(L"WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS", value,
                                            static_cast<DWORD>(std::size(value)));
  if (got == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND) return Json();
  if (got >= std::size(value)) return Json("(longer than the stand-in reads)");
  return Json(to_utf8(value));
}

}  // namespace

}  // namespace velmaris::standin

using namespace velmaris::standin;

// The installed runtime's version, which the caller frees with CoTaskMemFree; without a runtime
// the call fails ("WebView2 Runtime installation is missing", in the reference's .NET form).
// NOTE: the stand-in fails with HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) and no version text.
// https://learn.microsoft.com/en-us/microsoft-edge/webview2/reference/win32/webview2-idl#getavailablecorewebview2browserversionstring
// https://learn.microsoft.com/en-us/dotnet/api/microsoft.web.webview2.core.corewebview2environment.getavailablebrowserversionstring
STDAPI GetAvailableCoreWebView2BrowserVersionString(PCWSTR browserExecutableFolder,
                                                    LPWSTR* versionInfo) {
  Transcript::from_environment().write(
      call("GetAvailableCoreWebView2BrowserVersionString",
           {{"browserExecutableFolder", optional_text(browserExecutableFolder)}}));
  if (versionInfo == nullptr) return E_POINTER;
  *versionInfo = nullptr;
  if (Knobs::from_environment().no_runtime()) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  return copy_out(L"124.0.2478.51", versionInfo);
}

// The environment comes through the handler, from the message loop of the calling thread,
// which must be a UI thread: "The WebView2 must be created on a UI thread that uses a message
// pump. All callbacks occur on that thread."
// https://learn.microsoft.com/en-us/microsoft-edge/webview2/reference/win32/webview2-idl#createcorewebview2environmentwithoptions
// https://learn.microsoft.com/en-us/microsoft-edge/webview2/concepts/threading-model
STDAPI CreateCoreWebView2EnvironmentWithOptions(
    PCWSTR browserExecutableFolder, PCWSTR userDataFolder,
    ICoreWebView2EnvironmentOptions* environmentOptions,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* environmentCreatedHandler) {
  Transcript::from_environment().write(
      call("CreateCoreWebView2EnvironmentWithOptions",
           {{"browserExecutableFolder", optional_text(browserExecutableFolder)},
            {"userDataFolder", optional_text(userDataFolder)},
            {"options", environmentOptions != nullptr},
            {"WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS", additional_arguments_variable()}}));
  if (environmentCreatedHandler == nullptr) return E_POINTER;
  auto runtime = std::make_shared<Runtime>(Runtime{
      .knobs = Knobs::from_environment(),
      .transcript = Transcript::from_environment(),
      .tasks = TaskQueue::create(),
  });
  if (!runtime->tasks) return HRESULT_FROM_WIN32(GetLastError());
  ComPtr<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler> completed(
      environmentCreatedHandler);
  // The delay runs on a timer, not on the caller's thread: a real runtime starts its browser
  // processes while the caller goes on with its own work.
  const UINT delay = runtime->knobs.delay("CreateCoreWebView2EnvironmentWithOptions");
  runtime->tasks->post_after(delay, [runtime, completed] {
    if (const auto failure = runtime->knobs.failure("CreateCoreWebView2EnvironmentWithOptions")) {
      (void)completed->Invoke(*failure, nullptr);
      return;
    }
    auto environment = make<Environment>(runtime);
    (void)completed->Invoke(S_OK, environment.Get());
  });
  return S_OK;
}
