// The test's script (VELMARIS_STANDIN_SCRIPT): JSON lines, each one event to raise. The events
// are raised in order, starting once the first page has loaded; each waits until the previous
// one's outcome is in the transcript. The file may grow while the program runs: a test can
// read the transcript (a per-run key, say) and then append the events that depend on it.
// Whenever every line so far has been run the transcript says {"script":"waiting","events":N};
// a line that cannot be run ends the script with {"script":"error",...}.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "com_object.h"
#include "json.h"
#include "runtime.h"

namespace velmaris::standin {

class WebView;

class ScriptRunner {
 public:
  explicit ScriptRunner(const Runtime& runtime);

  // Called at every load; only the first starts the script.
  void start(const ComPtr<WebView>& webview);

 private:
  void run_next(const ComPtr<WebView>& webview);
  // Complete lines appended to the file since the last read.
  void read_new_lines();
  void fail(const ComPtr<WebView>& webview, std::string message);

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
