// Top-level navigations: NavigationStarting for the address and again for each server
// redirect, then the load of whatever was not cancelled.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "com_object.h"
#include "webview.h"

namespace velmaris::standin {

struct NavigationRequest {
  std::wstring uri;
  bool user_initiated = false;
  // Whether the first NavigationStarting already reports a redirect.
  bool redirected = false;
  // Addresses the server redirects to, one after the other.
  std::vector<std::wstring> redirects;
  // Set: the navigation ends so instead of loading.
  std::optional<FailedCompletion> failure;
};

// Raises NavigationStarting and writes its outcome to the transcript; whether the host
// cancelled the navigation.
[[nodiscard]] bool raise_navigation_starting(WebView& webview, const std::wstring& uri,
                                             bool user_initiated, bool redirected,
                                             std::uint64_t id);
// Raises NavigationCompleted: loaded, or with nothing, failed so.
void complete_navigation(WebView& webview, const std::wstring& uri, std::uint64_t id,
                         std::optional<FailedCompletion> failure);

// Runs the navigation from the message loop; `done` follows once its last outcome has been
// written to the transcript.
void start_navigation(const ComPtr<WebView>& webview, NavigationRequest request,
                      std::function<void()> done);

}  // namespace velmaris::standin
