// A web view backed by velmaris-standin-engine (README.md, "Backed by a real engine"): the
// host's calls go to the engine as lines, and the engine's lines raise the web view's events,
// recorded in the transcript as the scripted events are.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "com_object.h"
#include "engine_downloads.h"
#include "engine_link.h"
#include "json.h"
#include "webview2_sdk.h"

namespace velmaris::standin {

class WebView;

class EngineBackend : public std::enable_shared_from_this<EngineBackend> {
 public:
  // `webview` owns the backend and outlives every call of it.
  EngineBackend(WebView& webview, std::unique_ptr<EngineLink> link);
  // Starts taking the engine's lines.
  void start();
  // The connection ends: the engine serves its next web view.
  void shutdown();

  void navigate(const std::wstring& uri);
  // "reload", "stop", "goBack" or "goForward".
  void history(const char* op);
  // The handler gets the script's result as JSON once the engine has run it.
  void execute_script(std::uint64_t id, const std::wstring& script,
                      ComPtr<ICoreWebView2ExecuteScriptCompletedHandler> handler);
  void add_script(std::uint64_t id, const std::wstring& script);
  void post_message_string(const std::wstring& message);
  void post_message_json(const std::wstring& json);
  void user_agent(const std::wstring& value);

 private:
  void handle(const Json& line);
  void lose(const std::string& reason);

  WebView& webview_;
  std::unique_ptr<EngineLink> link_;
  EngineDownloads downloads_;
  // ExecuteScript calls the engine has not answered yet, by id.
  std::map<std::uint64_t, ComPtr<ICoreWebView2ExecuteScriptCompletedHandler>> scripts_;
  bool hello_ = false;
  bool lost_ = false;
};

}  // namespace velmaris::standin
