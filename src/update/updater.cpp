#include "update/updater.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "update/setup_launch.h"
#include "update/transfer_plan.h"

namespace velmaris::update {
namespace {

void report(const std::string& line) {
  // Unchecked on purpose: a windowed program usually has no one reading its errors.
  std::fprintf(stderr, "update: %s\n", line.c_str());
  std::fflush(stderr);
}

}  // namespace

// What the check's thread hands back. The thread is detached so that an exit never waits for
// the network; it keeps this alive by its own reference.
struct UpdaterPlugin::Running {
  std::mutex mutex;
  std::optional<Result<CheckOutcome>> outcome;
};

UpdaterPlugin::UpdaterPlugin(UpdaterTiming timing) : timing_(timing) {}
UpdaterPlugin::~UpdaterPlugin() = default;

void UpdaterPlugin::start(toolkit::AppHandle app, UpdateSource source, Scheduler schedule) {
  if (app_) return;
  app_ = app;
  source_ = std::move(source);
  schedule_ = std::move(schedule);
  check_later(timing_.first_check);
}

void UpdaterPlugin::check_later(std::chrono::milliseconds delay) {
  schedule_(delay, [this] { begin_check(); });
}

void UpdaterPlugin::begin_check() {
  if (running_ || staged_) return;
  running_ = std::make_shared<Running>();
  std::thread([running = running_, source = *source_] {
    auto outcome = run_update_check(source);
    const std::lock_guard lock(running->mutex);
    running->outcome = std::move(outcome);
  }).detach();
  poll_check();
}

void UpdaterPlugin::poll_check() {
  std::optional<Result<CheckOutcome>> outcome;
  {
    const std::lock_guard lock(running_->mutex);
    outcome.swap(running_->outcome);
  }
  if (!outcome) {
    schedule_(timing_.poll, [this] { poll_check(); });
    return;
  }
  running_.reset();
  finish_check(std::move(*outcome));
}

void UpdaterPlugin::finish_check(Result<CheckOutcome> outcome) {
  if (!outcome) {
    report(outcome.error().message);
    broken_in_a_row_ = 0;
    check_later(timing_.period);
    return;
  }
  if (const auto* broken = std::get_if<Broken>(&*outcome)) {
    ++broken_in_a_row_;
    // Never later than the next regular check, which would try again anyway.
    const auto delay =
        std::min<std::chrono::milliseconds>(retry_delay(broken_in_a_row_), timing_.period);
    report("the setup's transfer broke off at " + std::to_string(broken->have) +
           " bytes; trying again in " +
           std::to_string(std::chrono::duration_cast<std::chrono::seconds>(delay).count()) + " s");
    check_later(delay);
    return;
  }
  broken_in_a_row_ = 0;
  if (const auto* not_taken = std::get_if<NotTaken>(&*outcome)) {
    report(base::to_string(not_taken->version) +
           " not taken: " + std::string(describe(not_taken->reason)));
    check_later(timing_.period);
    return;
  }
  const auto& ready = std::get<Ready>(*outcome);
  staged_ = ready.setup;
  const auto version = base::to_string(ready.version);
  report(version + " is staged; it will be installed when the program closes");
  app_->emit(ready_event, nlohmann::json({{"version", version}}).dump());
  if (auto notice = show_ready_notice(version)) {
    notice_ = std::move(*notice);
  } else {
    report("no notification: " + notice.error().message);
  }
}

void UpdaterPlugin::on_exit() {
  notice_.reset();
  if (!staged_) return;
  if (auto started = start_setup(*staged_); !started) {
    report("the staged setup did not start: " + started.error().message);
  }
}

}  // namespace velmaris::update
