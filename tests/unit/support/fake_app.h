// A fake application and window for logic tests: records every window request in order.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "toolkit/app_handle.h"
#include "toolkit/plugin.h"

namespace velmaris::testing {

class FakeWindow final : public toolkit::Window {
 public:
  explicit FakeWindow(std::string label = "main") : label_(std::move(label)) {}

  const std::string& label() const override { return label_; }
  bool has_webview() const override { return true; }
  Status unminimize() override { return record("unminimize"); }
  Status show() override { return record("show"); }
  Status set_focus() override { return record("set_focus"); }
  Status close() override { return record("close"); }
  Status navigate(std::string_view address) override {
    return record("navigate " + std::string(address));
  }
  Result<toolkit::PhysicalSize> inner_size() const override { return size; }
  Status run_after(std::chrono::milliseconds delay, std::function<void()> task) override {
    timers.push_back({delay, std::move(task)});
    return {};
  }

  struct Timer {
    std::chrono::milliseconds delay;
    std::function<void()> task;
  };
  std::vector<std::string> requests;
  // Tasks of run_after in order; a test runs them when it wants the time to have passed.
  std::vector<Timer> timers;
  bool fail_requests = false;
  toolkit::PhysicalSize size{1440, 900};

 private:
  Status record(std::string request) {
    requests.push_back(std::move(request));
    if (fail_requests) return fail("refused");
    return {};
  }
  std::string label_;
};

class FakeApp final : public toolkit::AppContext {
 public:
  std::shared_ptr<toolkit::Window> find_window(std::string_view label) const override {
    for (const auto& w : windows) {
      if (w->label() == label) return w;
    }
    return nullptr;
  }
  Result<std::shared_ptr<toolkit::Window>> build_window(toolkit::WindowOptions options) override {
    built.push_back(options);
    auto window = std::make_shared<FakeWindow>(options.label);
    windows.push_back(window);
    return window;
  }
  void listen(std::string name, toolkit::EventCallback callback) override {
    events.listen(std::move(name), std::move(callback));
  }
  void emit(std::string_view name, std::string_view payload) override {
    emitted.emplace_back(name, payload);
    events.emit(name, payload);
  }
  toolkit::Plugin* plugin(std::string_view name) const override {
    auto it = plugins.find(std::string(name));
    return it == plugins.end() ? nullptr : it->second;
  }
  [[noreturn]] void exit_process(int status) override { throw ExitCalled{status}; }

  toolkit::AppHandle handle() { return toolkit::AppHandle(*this); }
  std::shared_ptr<FakeWindow> add_main_window() {
    auto window = std::make_shared<FakeWindow>("main");
    windows.push_back(window);
    return window;
  }

  struct ExitCalled {
    int status;
  };

  std::vector<std::shared_ptr<toolkit::Window>> windows;
  std::vector<toolkit::WindowOptions> built;
  std::vector<std::pair<std::string, std::string>> emitted;
  std::map<std::string, toolkit::Plugin*> plugins;
  toolkit::EventBus events;
};

}  // namespace velmaris::testing
