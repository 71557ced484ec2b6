// A WebView2 environment started ahead of the window that is to hold its web view. The
// runtime takes hundreds of milliseconds to start its browser processes; started first, that
// time passes while the program builds and shows its window instead of after it.
#pragma once

#include <windows.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "base/error.h"
#include "toolkit/win32/com.h"
#include "toolkit/win32/webview2_loader.h"

namespace velmaris::toolkit::win32 {

class EnvironmentStart {
 public:
  // The runtime's answer: the environment, or why there is none.
  using Completed = std::function<void(HRESULT, ICoreWebView2Environment*)>;

  // Asks the runtime for an environment on `user_data_folder`. Returns at once; the answer
  // comes later on this thread, from the message loop.
  [[nodiscard]] static Result<std::shared_ptr<EnvironmentStart>> begin(
      const WebView2Loader& loader, const std::filesystem::path& user_data_folder);

  EnvironmentStart() = default;
  EnvironmentStart(const EnvironmentStart&) = delete;
  EnvironmentStart& operator=(const EnvironmentStart&) = delete;

  // `completed` gets the answer once, when it comes, or at once if it came before this call.
  void when_completed(Completed completed);

 private:
  void complete(HRESULT result, ICoreWebView2Environment* environment);

  // Kept until someone takes it.
  std::optional<HRESULT> result_;
  ComPtr<ICoreWebView2Environment> environment_;
  Completed completed_;
};

}  // namespace velmaris::toolkit::win32
