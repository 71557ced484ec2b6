#include "task_queue.h"

#include <utility>

namespace velmaris::standin {

namespace {

constexpr const wchar_t* kClassName = L"VelmarisWebView2StandinTasks";
constexpr UINT kRunTask = WM_APP + 1;

HINSTANCE this_module() {
  // Any address inside this DLL names it.
  static const char anchor = 0;
  HMODULE module = nullptr;
  GetModuleHandleExW(
      GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
      reinterpret_cast<LPCWSTR>(&anchor), &module);
  return module;
}

}  // namespace

std::unique_ptr<TaskQueue> TaskQueue::create() {
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = &TaskQueue::procedure;
  window_class.hInstance = this_module();
  window_class.lpszClassName = kClassName;
  if (RegisterClassExW(&window_class) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
    return nullptr;
  }
  std::unique_ptr<TaskQueue> queue(new TaskQueue());
  queue->window_ = CreateWindowExW(0, kClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                   this_module(), nullptr);
  if (queue->window_ == nullptr) return nullptr;
  SetWindowLongPtrW(queue->window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(queue.get()));
  return queue;
}

TaskQueue::~TaskQueue() {
  close();
  // Fails harmlessly while another queue's window still uses the class.
  UnregisterClassW(kClassName, this_module());
}

void TaskQueue::post(std::function<void()> task) {
  const std::lock_guard lock(mutex_);
  if (window_ == nullptr) return;
  tasks_.push_back(std::move(task));
  PostMessageW(window_, kRunTask, 0, 0);
}

void TaskQueue::post_after(UINT milliseconds, std::function<void()> task) {
  if (milliseconds == 0) {
    post(std::move(task));
    return;
  }
  if (window_ == nullptr) return;
  const UINT_PTR id = next_timer_++;
  if (SetTimer(window_, id, milliseconds, nullptr) != 0) timers_.emplace(id, std::move(task));
}

void TaskQueue::close() {
  std::unique_lock lock(mutex_);
  if (window_ == nullptr) return;
  SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
  HWND window = std::exchange(window_, nullptr);
  // Dropping a task may release the last reference to whatever owns this queue: the list is
  // moved out first and destroyed without touching the queue again.
  auto dropped = std::move(tasks_);
  tasks_.clear();
  lock.unlock();
  DestroyWindow(window);
  auto dropped_timers = std::move(timers_);
  timers_.clear();
}

LRESULT CALLBACK TaskQueue::procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* self = reinterpret_cast<TaskQueue*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (self == nullptr || (message != kRunTask && message != WM_TIMER)) {
    return DefWindowProcW(window, message, wparam, lparam);
  }
  std::function<void()> task;
  if (message == WM_TIMER) {
    KillTimer(window, wparam);
    const auto timer = self->timers_.find(wparam);
    if (timer == self->timers_.end()) return 0;
    task = std::move(timer->second);
    self->timers_.erase(timer);
  } else {
    const std::lock_guard lock(self->mutex_);
    if (self->tasks_.empty()) return 0;
    task = std::move(self->tasks_.front());
    self->tasks_.pop_front();
  }
  // The task may close the queue or end its owner: nothing of `self` is used after it.
  task();
  return 0;
}

}  // namespace velmaris::standin
