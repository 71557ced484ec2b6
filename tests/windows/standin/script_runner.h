// The test's script (VELMARIS_STANDIN_SCRIPT): JSON lines, each one event to raise. The events
// are raised in order, starting once the first page has loaded; each waits until the previous
// one's outcome is in the transcript. The file may grow while the program runs: a test can
// read the transcript (a per-run key, say) and then append the events that depend on it.
// Whenever every line so far has been run the transcript says {"script":"waiting","events":N};
// a line that cannot be run ends the script with {"script":"error",...}.
//
// There is one script per process, as there is one test per process: when the runtime's
// browser process ends and the host sets up a new web view, the script goes on from where it
// was, raising its events on the new web view once that has loaded a page.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "com_object.h"
#include "json.h"
#include "knobs.h"
#include "task_queue.h"

namespace velmaris::standin {

class WebView;

class ScriptRunner {
 public:
  // The process's runner, made on first use from the knobs of the environment.
  [[nodiscard]] static ScriptRunner& of_process();

  // Called at every load: the first starts the script, a load in a new web view moves the
  // script's events there.
  void start(const ComPtr<WebView>& webview);

 private:
  explicit ScriptRunner(const Knobs& knobs);
  void run_next();
  // Complete lines appended to the file since the last read.
  void read_new_lines();
  void fail(std::string message);

  // The events' web view: the one that loaded a page last.
  ComPtr<WebView> webview_;
  // Its own, so that the script outlives the environment that started it.
  std::unique_ptr<TaskQueue> tasks_;
  std::wstring path_;
  std::string knob_error_;
  std::uint64_t offset_ = 0;
  std::size_t lines_read_ = 0;
  std::size_t events_run_ = 0;
  std::deque<Json> pending_;
  std::string bad_line_;
  bool started_ = false;
  bool waiting_ = false;
};

}  // namespace velmaris::standin
