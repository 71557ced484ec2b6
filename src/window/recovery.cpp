#include "window/recovery.h"

#include <algorithm>
#include <utility>

#include "window/deep_link_targets.h"
#include "window/main_window_lookup.h"

namespace velmaris::window {

namespace {

using namespace recovery_event;

constexpr std::string_view kPrefix = "recovery: ";

std::string seconds_text(std::chrono::seconds delay) {
  return delay.count() == 0 ? "now" : "in " + std::to_string(delay.count()) + " s";
}

std::string_view process_end_text(toolkit::PageProcessEnd end) {
  switch (end) {
    case toolkit::PageProcessEnd::crashed:
      return "the page's process crashed";
    case toolkit::PageProcessEnd::killed:
      return "the page's process was killed";
    case toolkit::PageProcessEnd::unresponsive:
      return "the page's process stopped responding";
    case toolkit::PageProcessEnd::engine_exited:
      return "the web engine's browser process ended";
  }
  return "the page's process ended";
}

// An address of the app origin, parsed; nothing for any other.
std::optional<url::Url> app_page(std::string_view address, const url::Url& app_origin) {
  auto parsed = url::parse(address);
  if (!parsed || !url::same_origin(*parsed, app_origin)) return std::nullopt;
  return std::move(*parsed);
}

// One more failure: the count starts again once the page had stayed up for a minute.
std::chrono::seconds count_failure(RecoveryState& state, RecoveryClock::time_point now) {
  if (state.back_since && now - *state.back_since >= stable_time) state.failures = 0;
  state.back_since.reset();
  ++state.failures;
  const auto delay = retry_delay(state.failures);
  state.retry_waiting = true;
  state.retry_due = now + delay;
  return delay;
}

void retry_settled(RecoveryState& state) {
  state.retry_waiting = false;
  state.retry_due.reset();
}

RecoveryStep step(RecoveryState state, std::optional<std::chrono::seconds> retry_after,
                  std::optional<std::string> load, std::optional<std::string> log) {
  RecoveryStep result;
  result.state = std::move(state);
  result.retry_after = retry_after;
  result.load = std::move(load);
  result.log = std::move(log);
  return result;
}

struct Decide {
  RecoveryState state;
  RecoveryClock::time_point now;
  const url::Url& app_origin;

  RecoveryStep unchanged() { return step(std::move(state), {}, {}, {}); }

  RecoveryStep operator()(const NavigationStarted& event) {
    const auto page = app_page(event.address, app_origin);
    if (!page) return unchanged();
    state.last_attempt = now;
    // This navigation is the attempt now; its outcome schedules the next one. A waiting retry
    // would load the same address beside it, and a link whose first load reached the app just
    // as it came back would be delivered twice.
    retry_settled(state);
    if (!is_deep_link_target_path(page->path())) return unchanged();
    std::optional<std::string> log;
    if (state.link && *state.link != page->href()) {
      log = std::string(kPrefix) + "a newer deep link replaces the undelivered one for " +
            loggable_address(*state.link);
    }
    state.link = std::string(page->href());
    return step(std::move(state), {}, {}, std::move(log));
  }

  RecoveryStep operator()(const PageShown& event) {
    const auto page = app_page(event.address, app_origin);
    if (!page) return unchanged();
    // The application answered, so a link in flight has been delivered, whatever it showed.
    state.link.reset();
    if (!is_deep_link_target_path(page->path())) state.shown = std::string(page->href());
    std::optional<std::string> log;
    if (state.failures > 0 && !state.back_since) {
      state.back_since = now;
      log = std::string(kPrefix) + loggable_address(page->href()) + " is showing again";
    }
    retry_settled(state);
    return step(std::move(state), {}, {}, std::move(log));
  }

  RecoveryStep operator()(const LoadFailed& event) {
    const auto& failure = event.failure;
    const auto page = app_page(failure.address, app_origin);
    if (!page) return unchanged();
    switch (failure.kind) {
      case toolkit::LoadFailureKind::cancelled:
        return unchanged();
      case toolkit::LoadFailureKind::other:
        // Not retried: the engine refused the load for a reason that waiting does not mend.
        // Said all the same, since a link that failed this way is not delivered.
        return step(std::move(state), {}, {},
                    std::string(kPrefix) + "could not load " + loggable_address(failure.address) +
                        " (" + failure.reason + "); not retrying");
      case toolkit::LoadFailureKind::answered:
        // The application's own answer, an error page of its making: left alone. It reached
        // the application, so a link it carried has been delivered.
        if (state.link && *state.link == page->href()) state.link.reset();
        retry_settled(state);
        return unchanged();
      case toolkit::LoadFailureKind::unreachable:
        break;
    }
    if (is_deep_link_target_path(page->path())) state.link = std::string(page->href());
    const auto delay = count_failure(state, now);
    std::string log = std::string(kPrefix) + "could not reach " +
                      loggable_address(failure.address) + " (" + failure.reason + "); retrying " +
                      loggable_address(state.wanted()) + " " + seconds_text(delay);
    return step(std::move(state), delay, {}, std::move(log));
  }

  RecoveryStep operator()(const PageProcessEnded& event) {
    const auto delay = count_failure(state, now);
    std::string log = std::string(kPrefix) + std::string(process_end_text(event.end)) +
                      "; reloading " + loggable_address(state.wanted()) + " " + seconds_text(delay);
    return step(std::move(state), delay, {}, std::move(log));
  }

  RecoveryStep operator()(const NetworkBack&) {
    if (!state.retry_waiting) return unchanged();
    const bool attempted_within_step =
        state.last_attempt && now - *state.last_attempt < retry_delay(state.failures);
    std::chrono::seconds delay{0};
    if (attempted_within_step) {
      // A retry due within the first delay already is left alone: a report never puts it off.
      if (state.retry_due && *state.retry_due - now <= first_retry_delay) return unchanged();
      delay = first_retry_delay;
    }
    state.retry_due = now + delay;
    std::string log = std::string(kPrefix) + "the network is back; retrying " +
                      loggable_address(state.wanted()) + " " + seconds_text(delay);
    return step(std::move(state), delay, {}, std::move(log));
  }

  RecoveryStep operator()(const RetryDue&) {
    if (!state.retry_waiting) return unchanged();
    retry_settled(state);
    state.last_attempt = now;
    std::string load = state.wanted();
    return step(std::move(state), {}, std::move(load), {});
  }
};

}  // namespace

RecoveryState initial_recovery_state(const url::Url& start_address) {
  RecoveryState state;
  state.shown = std::string(start_address.href());
  return state;
}

std::chrono::seconds retry_delay(unsigned failures) {
  // 2^(failures - 1) seconds, without overflowing on a process that has failed for days.
  const unsigned doublings = std::min(failures == 0 ? 0U : failures - 1, 6U);
  return std::min(first_retry_delay * (1U << doublings), longest_retry_delay);
}

std::string loggable_address(std::string_view address) {
  const auto cut = address.find_first_of("?#");
  if (cut == std::string_view::npos) return std::string(address);
  return std::string(address.substr(0, cut)) + "?…";
}

RecoveryStep next_recovery_step(RecoveryState state, const RecoveryEvent& event,
                                RecoveryClock::time_point now, const url::Url& app_origin) {
  return std::visit(Decide{std::move(state), now, app_origin}, event);
}

WindowRecovery::WindowRecovery(toolkit::AppHandle app, url::Url app_origin,
                               const url::Url& start_address, LogSink log, Clock clock)
    : app_(app),
      app_origin_(std::move(app_origin)),
      log_(or_standard_error(std::move(log))),
      clock_(clock ? std::move(clock) : Clock(&RecoveryClock::now)),
      state_(initial_recovery_state(start_address)) {}

void WindowRecovery::handle(const RecoveryEvent& event) {
  RecoveryStep step = next_recovery_step(state_, event, clock_(), app_origin_);
  // The state is in place before anything is carried out: a load reports its navigation
  // back into `handle` at once.
  state_ = std::move(step.state);
  if (step.log) log_(*step.log);
  if (step.retry_after) schedule_retry(*step.retry_after);
  if (step.load) {
    // A window that cannot take the load now shows nothing new; its next report decides.
    if (auto window = find_main_window(app_)) (void)window->navigate(*step.load);
  }
}

void WindowRecovery::schedule_retry(std::chrono::seconds delay) {
  auto window = find_main_window(app_);
  if (window == nullptr) return;
  const std::uint64_t generation = ++retry_generation_;
  std::weak_ptr<WindowRecovery> weak = weak_from_this();
  (void)window->run_after(delay, [weak, generation] {
    auto self = weak.lock();
    if (self && self->retry_generation_ == generation) self->handle(RetryDue{});
  });
}

void install_window_recovery(toolkit::WindowOptions& options,
                             std::shared_ptr<WindowRecovery> recovery) {
  options.on_navigation = [policy = std::move(options.on_navigation),
                           recovery](std::string_view address) {
    const bool allow = !policy || policy(address);
    if (allow) recovery->handle(NavigationStarted{std::string(address)});
    return allow;
  };
  options.on_page_shown = [recovery](std::string_view address) {
    recovery->handle(PageShown{std::string(address)});
  };
  options.on_load_failed = [recovery](const toolkit::LoadFailure& failure) {
    recovery->handle(LoadFailed{failure});
  };
  options.on_page_process_ended = [recovery](toolkit::PageProcessEnd end) {
    recovery->handle(PageProcessEnded{end});
  };
  options.on_network_back = [recovery] { recovery->handle(NetworkBack{}); };
}

}  // namespace velmaris::window
