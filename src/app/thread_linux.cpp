#include <pthread.h>

#include <cstring>

#include "app/thread.h"

namespace velmaris::app {

namespace {

class ThreadAttributes {
 public:
  ThreadAttributes() : status_(pthread_attr_init(&attributes_)) {}
  ~ThreadAttributes() {
    if (status_ == 0) pthread_attr_destroy(&attributes_);
  }
  ThreadAttributes(const ThreadAttributes&) = delete;
  ThreadAttributes& operator=(const ThreadAttributes&) = delete;

  [[nodiscard]] int status() const { return status_; }
  [[nodiscard]] pthread_attr_t* get() { return &attributes_; }

 private:
  pthread_attr_t attributes_{};
  int status_;
};

void* run_work(void* argument) {
  (*static_cast<std::function<void()>*>(argument))();
  return nullptr;
}

Status failure(int error_number) { return fail(std::strerror(error_number), error_number); }

}  // namespace

Status run_on_thread_with_stack(std::size_t stack_bytes, std::function<void()> work) {
  ThreadAttributes attributes;
  if (attributes.status() != 0) return failure(attributes.status());
  if (int rc = pthread_attr_setstacksize(attributes.get(), stack_bytes); rc != 0) {
    return failure(rc);
  }
  pthread_t thread{};
  if (int rc = pthread_create(&thread, attributes.get(), run_work, &work); rc != 0) {
    return failure(rc);
  }
  // The thread borrows `work`, so it must have ended before this frame goes away.
  if (int rc = pthread_join(thread, nullptr); rc != 0) return failure(rc);
  return {};
}

}  // namespace velmaris::app
