// Work that the runtime does "later, on the UI thread": a hidden message-only window on the
// thread that created the environment, and a first-in, first-out list of tasks, one posted
// message per task. Modal loops (dialogs, menus, moving the window) dispatch window messages
// too, so tasks keep running inside them, as WebView2's callbacks do; a thread message would
// be lost there.
// https://learn.microsoft.com/en-us/microsoft-edge/webview2/concepts/threading-model
#pragma once

#include <windows.h>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace velmaris::standin {

class TaskQueue {
 public:
  // Nothing if the window cannot be created (GetLastError says why).
  [[nodiscard]] static std::unique_ptr<TaskQueue> create();
  TaskQueue(const TaskQueue&) = delete;
  TaskQueue& operator=(const TaskQueue&) = delete;
  ~TaskQueue();

  // Runs `task` from the message loop, after every task posted before it. Never runs it
  // inside this call. Any thread may post (the engine's reader does); the rest is the UI
  // thread's.
  void post(std::function<void()> task);
  // Runs `task` from the message loop once `milliseconds` have passed; with none, as `post`
  // does (a timer never comes sooner than the system's minimum).
  void post_after(UINT milliseconds, std::function<void()> task);
  // No task runs any more; those still waiting are dropped.
  void close();

 private:
  TaskQueue() = default;
  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

  // Guards window_ and tasks_, which `post` reaches from other threads.
  std::mutex mutex_;
  HWND window_ = nullptr;
  std::deque<std::function<void()>> tasks_;
  std::map<UINT_PTR, std::function<void()>> timers_;
  UINT_PTR next_timer_ = 1;
};

}  // namespace velmaris::standin
