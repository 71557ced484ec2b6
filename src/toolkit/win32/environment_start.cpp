#include "toolkit/win32/environment_start.h"

#include <utility>

namespace velmaris::toolkit::win32 {

Result<std::shared_ptr<EnvironmentStart>> EnvironmentStart::begin(
    const WebView2Loader& loader, const std::filesystem::path& user_data_folder) {
  auto start = std::make_shared<EnvironmentStart>();
  // Whoever waits for the answer holds the start; dropped unanswered, the answer goes nowhere
  // (the runtime may answer after the window is gone).
  std::weak_ptr<EnvironmentStart> weak = start;
  auto completed = make_handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
      IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
      [weak](HRESULT result, ICoreWebView2Environment* environment) {
        if (auto self = weak.lock()) self->complete(result, environment);
        return S_OK;
      });
  if (auto status = loader.create_environment(user_data_folder, completed); !status) {
    return std::unexpected(status.error());
  }
  return start;
}

void EnvironmentStart::when_completed(Completed completed) {
  if (!result_) {
    completed_ = std::move(completed);
    return;
  }
  const HRESULT result = *result_;
  completed(result, std::exchange(environment_, nullptr).Get());
}

void EnvironmentStart::complete(HRESULT result, ICoreWebView2Environment* environment) {
  if (result_) return;
  if (!completed_) {
    result_ = result;
    environment_ = environment;
    return;
  }
  // The handler may drop the last hold on its own owner: it runs from a local copy.
  auto completed = std::move(completed_);
  result_ = result;
  completed(result, environment);
}

}  // namespace velmaris::toolkit::win32
