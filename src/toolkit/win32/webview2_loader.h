// WebView2Loader.dll, shipped beside the program: finds the installed WebView2 runtime and
// starts its environments. Loaded at run time so that a damaged installation fails set-up
// with an error value instead of the system refusing to start the program.
#pragma once

#include <windows.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>

#include "base/error.h"
#include "base/win32/handles.h"
#include "toolkit/win32/com.h"

namespace velmaris::toolkit::win32 {

class WebView2Loader {
 public:
  [[nodiscard]] static Result<WebView2Loader> load();

  // The version of the runtime available to this user, or nothing when there is none.
  [[nodiscard]] std::optional<std::wstring> installed_runtime_version() const;

  // Starts creating an environment on the system-installed runtime with `user_data_folder`;
  // `completed` runs later on this thread, from the message loop.
  [[nodiscard]] Status create_environment(
      const std::filesystem::path& user_data_folder,
      const ComPtr<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>& completed) const;

 private:
  using GetVersionFunction = HRESULT(STDAPICALLTYPE*)(PCWSTR, LPWSTR*);
  using CreateEnvironmentFunction =
      HRESULT(STDAPICALLTYPE*)(PCWSTR, PCWSTR, ICoreWebView2EnvironmentOptions*,
                               ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*);

  base::win32::UniqueModule module_;
  GetVersionFunction get_version_ = nullptr;
  CreateEnvironmentFunction create_environment_ = nullptr;
};

}  // namespace velmaris::toolkit::win32
