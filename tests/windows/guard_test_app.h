// A small application context for running the real guard in test programs under Wine: no
// windows, events kept, and a real process exit.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "toolkit/app_handle.h"
#include "toolkit/plugin.h"

namespace velmaris::testing {

class GuardTestApp final : public toolkit::AppContext {
 public:
  std::shared_ptr<toolkit::Window> find_window(std::string_view) const override { return nullptr; }
  Result<std::shared_ptr<toolkit::Window>> build_window(toolkit::WindowOptions) override {
    return fail("no windows here");
  }
  void listen(std::string name, toolkit::EventCallback callback) override {
    events_.listen(std::move(name), std::move(callback));
  }
  void emit(std::string_view name, std::string_view payload) override {
    events_.emit(name, payload);
  }
  toolkit::Plugin* plugin(std::string_view) const override { return nullptr; }
  [[noreturn]] void exit_process(int status) override {
    std::fflush(stdout);
    std::exit(status);
  }

  toolkit::AppHandle handle() { return toolkit::AppHandle(*this); }

 private:
  toolkit::EventBus events_;
};

}  // namespace velmaris::testing
