// The main window comes back by itself: after its page's engine process ended, after a load on
// the app origin found no server, and with a deep link whose target could not be delivered.
// Each decision is a pure function of (event, state, time), `next_recovery_step`;
// `WindowRecovery` carries the decisions out on the main window.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "toolkit/app_handle.h"
#include "toolkit/window.h"
#include "url/url.h"
#include "window/log_line.h"

namespace velmaris::window {

using RecoveryClock = std::chrono::steady_clock;

// Retries wait 1 s, 2 s, 4 s ... and at most a minute; a page that has stayed up for a minute
// since it came back starts the count again. The system's report that the network is back cuts
// a wait short, never removes it: it retries at once only when no attempt was made within the
// current step's delay, and otherwise brings the retry forward to at most `first_retry_delay`
// from the report. It never starts the count again, so a network that comes and goes every
// few hundred milliseconds gets an attempt about a second apart, not one per report.
inline constexpr std::chrono::seconds first_retry_delay{1};
inline constexpr std::chrono::seconds longest_retry_delay{60};
inline constexpr std::chrono::seconds stable_time{60};

struct RecoveryState {
  // The last app-origin address shown, or the start address before any. Deep-link targets
  // never become it: a reload must not deliver a one-time value again.
  std::string shown;
  // A deep-link target whose navigation has not reached the application yet.
  std::optional<std::string> link;
  // Failures since the page last stayed up for `stable_time`.
  unsigned failures = 0;
  // When the page came back after the last failure.
  std::optional<RecoveryClock::time_point> back_since;
  // A retry of the wanted address is scheduled, and when it is due.
  bool retry_waiting = false;
  std::optional<RecoveryClock::time_point> retry_due;
  // When the window last set out to load an app-origin address (the latest attempt to reach
  // the application).
  std::optional<RecoveryClock::time_point> last_attempt;

  // The address the window should show.
  [[nodiscard]] const std::string& wanted() const { return link ? *link : shown; }

  friend bool operator==(const RecoveryState&, const RecoveryState&) = default;
};

namespace recovery_event {
// A top-level navigation the navigation policy let through.
struct NavigationStarted {
  std::string address;
};
struct PageShown {
  std::string address;
};
struct LoadFailed {
  toolkit::LoadFailure failure;
};
struct PageProcessEnded {
  toolkit::PageProcessEnd end;
};
struct NetworkBack {};
// The scheduled retry's time has come.
struct RetryDue {};
}  // namespace recovery_event

using RecoveryEvent = std::variant<recovery_event::NavigationStarted, recovery_event::PageShown,
                                   recovery_event::LoadFailed, recovery_event::PageProcessEnded,
                                   recovery_event::NetworkBack, recovery_event::RetryDue>;

struct RecoveryStep {
  RecoveryState state;
  // (Re)schedule the retry of the wanted address after this long; replaces any earlier one.
  std::optional<std::chrono::seconds> retry_after;
  // Load this address into the window now.
  std::optional<std::string> load;
  // One line for standard error: what happened and what the shell does about it.
  std::optional<std::string> log;
};

[[nodiscard]] RecoveryState initial_recovery_state(const url::Url& start_address);

[[nodiscard]] RecoveryStep next_recovery_step(RecoveryState state, const RecoveryEvent& event,
                                              RecoveryClock::time_point now,
                                              const url::Url& app_origin);

// The wait before the retry after the `failures`-th failure in a row (counted from 1).
[[nodiscard]] std::chrono::seconds retry_delay(unsigned failures);

// An address as a log line may show it: without its query and fragment, which may carry a
// one-time code.
[[nodiscard]] std::string loggable_address(std::string_view address);

// Carries out the decisions on the main window: schedules retries on the window's run loop,
// loads addresses, writes the log lines.
class WindowRecovery : public std::enable_shared_from_this<WindowRecovery> {
 public:
  using Clock = std::function<RecoveryClock::time_point()>;

  // `log` defaults to standard error, `clock` to RecoveryClock::now; the timers are the
  // window's either way.
  WindowRecovery(toolkit::AppHandle app, url::Url app_origin, const url::Url& start_address,
                 LogSink log = {}, Clock clock = {});

  void handle(const RecoveryEvent& event);

  [[nodiscard]] const RecoveryState& state() const { return state_; }

 private:
  void schedule_retry(std::chrono::seconds delay);

  toolkit::AppHandle app_;
  url::Url app_origin_;
  LogSink log_;
  Clock clock_;
  RecoveryState state_;
  // Only the latest scheduled retry may run; an earlier timer that fires finds another number.
  std::uint64_t retry_generation_ = 0;
};

// Hands the window's load, page-process and network reports to `recovery`, and tells it of
// every navigation that `options.on_navigation` (already set) lets through.
void install_window_recovery(toolkit::WindowOptions& options,
                             std::shared_ptr<WindowRecovery> recovery);

}  // namespace velmaris::window
