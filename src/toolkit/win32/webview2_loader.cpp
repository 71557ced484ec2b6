#include "toolkit/win32/webview2_loader.h"

#include "base/win32/os_error.h"

namespace velmaris::toolkit::win32 {

namespace {

template <class Function>
Function find_function(HMODULE module, const char* name) {
  // GetProcAddress hands back a generic function pointer; the SDK header fixes the real type.
  return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

}  // namespace

Result<WebView2Loader> WebView2Loader::load() {
  // Only the program's own folder and System32: never the working folder or PATH, where
  // anyone could have put a DLL of that name.
  WebView2Loader loader;
  loader.module_.reset(
      LoadLibraryExW(L"WebView2Loader.dll", nullptr,
                     LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32));
  if (!loader.module_) {
    return std::unexpected(base::win32::last_os_error("WebView2Loader.dll could not be loaded"));
  }
  loader.get_version_ = find_function<GetVersionFunction>(
      loader.module_.get(), "GetAvailableCoreWebView2BrowserVersionString");
  loader.create_environment_ = find_function<CreateEnvironmentFunction>(
      loader.module_.get(), "CreateCoreWebView2EnvironmentWithOptions");
  if (loader.get_version_ == nullptr || loader.create_environment_ == nullptr) {
    return fail("WebView2Loader.dll lacks the functions this program needs");
  }
  return loader;
}

std::optional<std::wstring> WebView2Loader::installed_runtime_version() const {
  CoTaskString version;
  // Without a runtime the loader answers with an error (ERROR_FILE_NOT_FOUND) or, in some
  // loader versions, with success and no version text: both mean "none".
  if (FAILED(get_version_(nullptr, version.put())) || version.empty()) return std::nullopt;
  return std::wstring(version.view());
}

Status WebView2Loader::create_environment(
    const std::filesystem::path& user_data_folder,
    const ComPtr<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>& completed) const {
  // No browser folder: the system-installed runtime. No options: the defaults.
  return check(create_environment_(nullptr, user_data_folder.c_str(), nullptr, completed.Get()),
               "could not start the WebView2 environment");
}

}  // namespace velmaris::toolkit::win32
