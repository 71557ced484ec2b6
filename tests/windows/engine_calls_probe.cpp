// Calls the web view's methods that the program itself never calls, on the stand-in runtime
// beside it (WebView2Loader.dll in its folder) with the engine behind it:
//   engine_calls_probe.exe FIRST SECOND
// Navigates to FIRST, then SECOND, then GoBack, GoForward, Reload, ExecuteScript and Stop,
// each once the previous navigation has completed. Writes one line per outcome to standard
// output ("completed <uri> <success>", "script <hresult> <json>", "<method> <hresult>"), then
// "done", and exits 0; 1 when the web view cannot be made.
#include <cstdio>
#include <string>

#include "toolkit/win32/com.h"
#include "toolkit/win32/webview2.h"

namespace {

using Microsoft::WRL::ComPtr;
using velmaris::toolkit::win32::CoTaskString;
using velmaris::toolkit::win32::make_handler;

void say(const std::wstring& line) {
  std::fwprintf(stdout, L"%ls\n", line.c_str());
  std::fflush(stdout);
}

std::wstring hex(HRESULT result) {
  wchar_t text[16];
  std::swprintf(text, 16, L"0x%08lx", static_cast<unsigned long>(result));
  return text;
}

// The steps after each completed navigation, in order.
class Probe {
 public:
  Probe(std::wstring first, std::wstring second)
      : first_(std::move(first)), second_(std::move(second)) {}

  void start(ComPtr<ICoreWebView2> webview) {
    webview_ = std::move(webview);
    EventRegistrationToken token{};
    (void)webview_->add_NavigationCompleted(
        make_handler<ICoreWebView2NavigationCompletedEventHandler>(
            IID_ICoreWebView2NavigationCompletedEventHandler,
            [this](ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs* args) {
              BOOL success = FALSE;
              (void)args->get_IsSuccess(&success);
              CoTaskString source;
              (void)webview_->get_Source(source.put());
              say(L"completed " + std::wstring(source.view()) + (success ? L" 1" : L" 0"));
              next();
              return S_OK;
            })
            .Get(),
        &token);
    say(L"Navigate " + hex(webview_->Navigate(first_.c_str())));
  }

 private:
  void next() {
    switch (++step_) {
      case 1:
        say(L"Navigate " + hex(webview_->Navigate(second_.c_str())));
        break;
      case 2:
        say(L"GoBack " + hex(webview_->GoBack()));
        break;
      case 3:
        say(L"GoForward " + hex(webview_->GoForward()));
        break;
      case 4:
        say(L"Reload " + hex(webview_->Reload()));
        break;
      case 5:
        say(L"ExecuteScript " +
            hex(webview_->ExecuteScript(L"location.href",
                                        make_handler<ICoreWebView2ExecuteScriptCompletedHandler>(
                                            IID_ICoreWebView2ExecuteScriptCompletedHandler,
                                            [this](HRESULT result, LPCWSTR json) {
                                              say(L"script " + hex(result) + L" " +
                                                  (json ? json : L"(none)"));
                                              say(L"Stop " + hex(webview_->Stop()));
                                              say(L"done");
                                              PostQuitMessage(0);
                                              return S_OK;
                                            })
                                            .Get())));
        break;
      default:
        break;
    }
  }

  std::wstring first_;
  std::wstring second_;
  ComPtr<ICoreWebView2> webview_;
  int step_ = 0;
};

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) return 2;
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 1;
  HMODULE loader = LoadLibraryW(L"WebView2Loader.dll");
  if (loader == nullptr) return 1;
  const auto create = reinterpret_cast<decltype(&CreateCoreWebView2EnvironmentWithOptions)>(
      reinterpret_cast<void*>(GetProcAddress(loader, "CreateCoreWebView2EnvironmentWithOptions")));
  if (create == nullptr) return 1;
  HWND window = CreateWindowExW(0, L"STATIC", L"engine calls probe", WS_OVERLAPPEDWINDOW, 0, 0, 640,
                                480, nullptr, nullptr, nullptr, nullptr);
  if (window == nullptr) return 1;

  Probe probe(argv[1], argv[2]);
  ComPtr<ICoreWebView2Controller> controller;
  int status = 0;
  const HRESULT started = create(
      nullptr, nullptr, nullptr,
      make_handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
          IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
          [&](HRESULT result, ICoreWebView2Environment* environment) {
            if (FAILED(result)) {
              status = 1;
              PostQuitMessage(1);
              return S_OK;
            }
            return environment->CreateCoreWebView2Controller(
                window, make_handler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
                            IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
                            [&](HRESULT made, ICoreWebView2Controller* created) {
                              ComPtr<ICoreWebView2> webview;
                              if (FAILED(made) || created == nullptr ||
                                  FAILED(created->get_CoreWebView2(webview.GetAddressOf()))) {
                                status = 1;
                                PostQuitMessage(1);
                                return S_OK;
                              }
                              controller = created;
                              probe.start(std::move(webview));
                              return S_OK;
                            })
                            .Get());
          })
          .Get());
  if (FAILED(started)) return 1;

  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  if (controller) (void)controller->Close();
  DestroyWindow(window);
  return status;
}
