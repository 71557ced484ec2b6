// The program's own updater as a service of the application: checks for a newer version first
// a while after the first page has loaded and then periodically, never on the start-up path;
// tells the rest of the program and the user when a setup is staged; starts it when the program
// exits. Failures are dropped with one "update: …" line on standard error; the window never hears
// of them.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "toolkit/app_handle.h"
#include "toolkit/plugin.h"
#include "update/ready_notice.h"
#include "update/update_check.h"

namespace velmaris::update {

inline constexpr std::string_view ready_event = "update://ready";

struct UpdaterTiming {
  std::chrono::milliseconds first_check{std::chrono::minutes(1)};
  std::chrono::milliseconds period{std::chrono::hours(6)};
  // How often the UI thread looks whether a running check has ended.
  std::chrono::milliseconds poll{std::chrono::milliseconds(250)};
};

// Runs a task from the run loop after a delay (the main window's run_after).
using Scheduler = std::function<void(std::chrono::milliseconds, std::function<void()>)>;

class UpdaterPlugin final : public toolkit::Plugin {
 public:
  explicit UpdaterPlugin(UpdaterTiming timing);
  ~UpdaterPlugin() override;

  // From the first shown page on; later calls do nothing.
  void start(toolkit::AppHandle app, UpdateSource source, Scheduler schedule);
  // Starts the staged setup, if there is one.
  void on_exit() override;

 private:
  struct Running;
  void check_later(std::chrono::milliseconds delay);
  void begin_check();
  void poll_check();
  void finish_check(Result<CheckOutcome> outcome);

  UpdaterTiming timing_;
  std::optional<toolkit::AppHandle> app_;
  std::optional<UpdateSource> source_;
  Scheduler schedule_;
  std::shared_ptr<Running> running_;
  std::optional<std::filesystem::path> staged_;
  std::unique_ptr<ReadyNotice> notice_;
  unsigned broken_in_a_row_ = 0;
};

}  // namespace velmaris::update
