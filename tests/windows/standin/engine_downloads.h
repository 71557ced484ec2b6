// The engine's downloads as WebView2's: DownloadStarting with the path the runtime proposes,
// the host's answer sent back to the engine, and the download operation's bytes and state as
// the engine reports them.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "com_object.h"
#include "download_args.h"
#include "json.h"

namespace velmaris::standin {

class WebView;

class EngineDownloads {
 public:
  // The host's answer, for the engine: a Unix path to write to, or nothing (cancelled).
  using Answer = std::function<void(std::optional<std::string> unix_path)>;

  // DownloadStarting for the engine's download `id` of `uri`, whose server names it `name`.
  void starting(const ComPtr<WebView>& webview, std::int64_t id, const std::wstring& uri,
                const std::wstring& name, std::int64_t total_bytes, Answer answer);
  void progress(std::int64_t id, std::int64_t received, std::int64_t total);
  // The download has ended: completed, or interrupted for `reason` (a name of
  // CoreWebView2DownloadInterruptReason).
  void finished(std::int64_t id, bool completed, const std::string& reason);

 private:
  using Running = std::map<std::int64_t, ComPtr<DownloadOperation>>;
  // Shared with the outcomes of DownloadStarting, which may come after the web view is gone.
  std::shared_ptr<Running> running_ = std::make_shared<Running>();
  // The paths proposed to downloads still running, by download: the runtime proposes none of
  // them again.
  std::set<std::wstring> reserved_;
  std::map<std::int64_t, std::wstring> reservations_;
};

}  // namespace velmaris::standin
