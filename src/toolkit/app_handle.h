// The application as plug-ins, policies and listeners see it. `AppHandle` is a cheap copy that
// refers to the application object, which lives until the process ends; unit tests put a fake
// `AppContext` behind it.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "base/error.h"
#include "toolkit/events.h"
#include "toolkit/window.h"

namespace velmaris::toolkit {

class Plugin;

class AppContext {
 public:
  virtual ~AppContext() = default;

  [[nodiscard]] virtual std::shared_ptr<Window> find_window(std::string_view label) const = 0;
  [[nodiscard]] virtual Result<std::shared_ptr<Window>> build_window(WindowOptions options) = 0;
  virtual void listen(std::string name, EventCallback callback) = 0;
  virtual void emit(std::string_view name, std::string_view payload_json) = 0;
  [[nodiscard]] virtual Plugin* plugin(std::string_view name) const = 0;
  // Clean-up that precedes an exit before the run loop (a later copy handing over), then the
  // process ends with `status`.
  [[noreturn]] virtual void exit_process(int status) = 0;
};

class AppHandle {
 public:
  explicit AppHandle(AppContext& context) : context_(&context) {}

  [[nodiscard]] std::shared_ptr<Window> find_window(std::string_view label) const {
    return context_->find_window(label);
  }
  [[nodiscard]] Result<std::shared_ptr<Window>> build_window(WindowOptions options) const {
    return context_->build_window(std::move(options));
  }
  void listen(std::string name, EventCallback callback) const {
    context_->listen(std::move(name), std::move(callback));
  }
  void emit(std::string_view name, std::string_view payload_json) const {
    context_->emit(name, payload_json);
  }
  [[nodiscard]] Plugin* plugin(std::string_view name) const { return context_->plugin(name); }
  [[noreturn]] void exit_process(int status) const {
    context_->exit_process(status);
    // The compiler does not carry [[noreturn]] through the virtual call.
    std::unreachable();
  }

 private:
  AppContext* context_;
};

}  // namespace velmaris::toolkit
