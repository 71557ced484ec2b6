#include "script_runner.h"

#include <string_view>
#include <utility>

#include "scripted_events.h"
#include "webview.h"

namespace velmaris::standin {

namespace {

// Adding an event to the script interface is one function in its event's file and one line
// here.
struct ScriptedEventEntry {
  std::string_view name;
  ScriptedEvent raise;
};
constexpr ScriptedEventEntry kScriptedEvents[] = {
    {"NavigationStarting", raise_navigation_starting},
    {"NewWindowRequested", raise_new_window_requested},
    {"DownloadStarting", raise_download_starting},
    {"WebMessageReceived", raise_web_message_received},
    {"NavigationCompleted", raise_navigation_completed},
    {"ProcessFailed", raise_process_failed},
    {"PermissionRequested", raise_permission_requested},
    {"ContextMenuRequested", raise_context_menu_requested},
};

ScriptedEvent find_event(const Json& line) {
  const auto name = line.find("event");
  if (name == line.end() || !name->is_string()) return nullptr;
  for (const auto& entry : kScriptedEvents) {
    if (entry.name == name->get_ref<const std::string&>()) return entry.raise;
  }
  return nullptr;
}

// How often a script that has run out of lines looks for more.
constexpr UINT kPollMilliseconds = 50;

}  // namespace

ScriptRunner& ScriptRunner::of_process() {
  // Never destroyed: the script's task window may not be torn down while the DLL unloads.
  static ScriptRunner* const runner = new ScriptRunner(Knobs::from_environment());
  return *runner;
}

ScriptRunner::ScriptRunner(const Knobs& knobs)
    : path_(knobs.script_path()), knob_error_(knobs.error()) {}

void ScriptRunner::start(const ComPtr<WebView>& webview) {
  webview_ = webview;
  if (started_ || (path_.empty() && knob_error_.empty())) return;
  started_ = true;
  if (!knob_error_.empty()) {
    fail(knob_error_);
    return;
  }
  tasks_ = TaskQueue::create();
  if (!tasks_) {
    fail("cannot create the script's task window");
    return;
  }
  tasks_->post([this] { run_next(); });
}

void ScriptRunner::fail(std::string message) {
  webview_->runtime()->transcript.write(
      Json{{"script", "error"}, {"line", lines_read_}, {"message", std::move(message)}});
}

void ScriptRunner::run_next() {
  if (pending_.empty() && bad_line_.empty()) read_new_lines();
  if (pending_.empty()) {
    if (!bad_line_.empty()) {
      fail("not an event line: " + bad_line_.substr(0, 200));
      return;
    }
    if (!waiting_) {
      waiting_ = true;
      webview_->runtime()->transcript.write(Json{{"script", "waiting"}, {"events", events_run_}});
    }
    tasks_->post_after(kPollMilliseconds, [this] { run_next(); });
    return;
  }
  waiting_ = false;
  const Json line = std::move(pending_.front());
  pending_.pop_front();
  find_event(line)(webview_, line, [this] {
    ++events_run_;
    tasks_->post([this] { run_next(); });
  });
}

void ScriptRunner::read_new_lines() {
  HANDLE file = CreateFileW(path_.c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  // A script that does not exist yet may still be written.
  if (file == INVALID_HANDLE_VALUE) return;
  LARGE_INTEGER size{};
  std::string text;
  if (GetFileSizeEx(file, &size) && static_cast<std::uint64_t>(size.QuadPart) > offset_) {
    text.resize(static_cast<std::size_t>(size.QuadPart - offset_));
    LARGE_INTEGER position{};
    position.QuadPart = static_cast<LONGLONG>(offset_);
    DWORD read = 0;
    if (!SetFilePointerEx(file, position, nullptr, FILE_BEGIN) ||
        !ReadFile(file, text.data(), static_cast<DWORD>(text.size()), &read, nullptr)) {
      read = 0;
    }
    text.resize(read);
  }
  CloseHandle(file);

  // Only complete lines: the test may be writing the next one right now.
  std::size_t start = 0;
  for (auto end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
    std::string_view line(text.data() + start, end - start);
    start = end + 1;
    ++lines_read_;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.find_first_not_of(" \t") == std::string_view::npos) continue;
    Json event = Json::parse(line, nullptr, /*allow_exceptions=*/false);
    if (!event.is_object() || find_event(event) == nullptr) {
      bad_line_ = std::string(line);
      break;
    }
    pending_.push_back(std::move(event));
  }
  offset_ += start;
}

}  // namespace velmaris::standin
