// A small application context for running the real guard in test programs under Wine: at most
// a stand-in main window, events kept, and a real process exit.
#pragma once

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "toolkit/app_handle.h"
#include "toolkit/plugin.h"

namespace velmaris::testing {

// A main window that only counts the requests to close it.
class CloseCountingWindow final : public toolkit::Window {
 public:
  const std::string& label() const override { return label_; }
  bool has_webview() const override { return true; }
  Status unminimize() override { return {}; }
  Status show() override { return {}; }
  Status set_focus() override { return {}; }
  Status close() override {
    ++close_requests;
    return {};
  }
  Status navigate(std::string_view) override { return {}; }
  Result<toolkit::PhysicalSize> inner_size() const override { return toolkit::PhysicalSize{}; }
  Status run_after(std::chrono::milliseconds, std::function<void()>) override { return {}; }

  int close_requests = 0;

 private:
  std::string label_ = "main";
};

class GuardTestApp final : public toolkit::AppContext {
 public:
  std::shared_ptr<toolkit::Window> find_window(std::string_view label) const override {
    return main_window && main_window->label() == label ? main_window : nullptr;
  }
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

  std::shared_ptr<toolkit::Window> main_window;

 private:
  toolkit::EventBus events_;
};

}  // namespace velmaris::testing
