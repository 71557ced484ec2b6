// The main window's recovery: the decisions as tables of event sequences on an injected clock,
// then the controller on a fake main window whose timers the test runs by hand.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "support/fake_app.h"
#include "window/recovery.h"

namespace velmaris::window {
namespace {

using namespace std::chrono_literals;
using namespace recovery_event;
using toolkit::LoadFailureKind;
using toolkit::PageProcessEnd;

const url::Url kAppOrigin = *url::parse("https://app.velmaris.com");
const url::Url kStartAddress = *url::parse("https://app.velmaris.com/dashboard");
const std::string kStart = "https://app.velmaris.com/dashboard";
const std::string kShop = "https://app.velmaris.com/dashboard/shop";
const std::string kHandOff = "https://app.velmaris.com/api/auth/desktop/handoff?code=0a1b";
const std::string kHandOff2 = "https://app.velmaris.com/api/auth/desktop/handoff?code=ff99";
const std::string kShopReturn = "https://app.velmaris.com/dashboard/shop/return?order=A_b-9";

RecoveryEvent shown(const std::string& address) { return PageShown{address}; }
RecoveryEvent started(const std::string& address) { return NavigationStarted{address}; }
RecoveryEvent unreachable(const std::string& address) {
  return LoadFailed{{address, LoadFailureKind::unreachable, "net::ERR_CONNECTION_REFUSED (-102)"}};
}
RecoveryEvent failed(const std::string& address, LoadFailureKind kind) {
  return LoadFailed{{address, kind, "reason"}};
}
RecoveryEvent ended(PageProcessEnd end = PageProcessEnd::killed) { return PageProcessEnded{end}; }
RecoveryEvent due() { return RetryDue{}; }
RecoveryEvent network_back() { return NetworkBack{}; }

// When an event comes: whole seconds since the clock's start, or milliseconds.
struct At {
  At(int seconds) : since_start(std::chrono::seconds{seconds}) {}  // NOLINT: a table's shorthand
  At(std::chrono::milliseconds time) : since_start(time) {}        // NOLINT: a table's shorthand
  std::chrono::milliseconds since_start;
};

// One event at a time and what the step must carry out.
struct Step {
  At at;
  RecoveryEvent event;
  std::optional<std::chrono::seconds> retry_after = std::nullopt;
  std::optional<std::string> load = std::nullopt;
};

struct Scenario {
  const char* name;
  std::vector<Step> steps;
  std::string wanted_at_end;
};

// A failing case names its row rather than printing its bytes.
void PrintTo(const Scenario& scenario, std::ostream* out) { *out << scenario.name; }

class RecoveryScenarios : public ::testing::TestWithParam<Scenario> {};

TEST_P(RecoveryScenarios, CarryOutTheirSteps) {
  const Scenario& scenario = GetParam();
  RecoveryState state = initial_recovery_state(kStartAddress);
  for (std::size_t i = 0; i < scenario.steps.size(); ++i) {
    const Step& expected = scenario.steps[i];
    const auto now = RecoveryClock::time_point{} + expected.at.since_start;
    RecoveryStep step = next_recovery_step(state, expected.event, now, kAppOrigin);
    EXPECT_EQ(step.retry_after, expected.retry_after) << "step " << i;
    EXPECT_EQ(step.load, expected.load) << "step " << i;
    // Every retry scheduled is a recovery step, and each says on one line when it comes.
    if (step.retry_after) {
      const std::string when = step.retry_after->count() == 0
                                   ? " now"
                                   : " in " + std::to_string(step.retry_after->count()) + " s";
      ASSERT_TRUE(step.log.has_value()) << "step " << i;
      EXPECT_TRUE(step.log->ends_with(when)) << "step " << i << ": " << *step.log;
    }
    state = std::move(step.state);
  }
  EXPECT_EQ(state.wanted(), scenario.wanted_at_end);
}

INSTANTIATE_TEST_SUITE_P(
    Table, RecoveryScenarios,
    ::testing::Values(
        Scenario{"crash_loop_backs_off_and_reloads_where_the_user_was",
                 {{0, shown(kShop)},
                  {10, ended(), 1s},
                  {11, due(), std::nullopt, kShop},
                  {12, shown(kShop)},
                  {13, ended(PageProcessEnd::crashed), 2s},
                  {15, due(), std::nullopt, kShop},
                  {16, shown(kShop)},
                  {17, ended(PageProcessEnd::unresponsive), 4s},
                  {21, due(), std::nullopt, kShop}},
                 kShop},
        Scenario{"unreachable_app_backs_off_to_a_minute_and_never_gives_up",
                 {{0, unreachable(kStart), 1s},
                  {1, due(), std::nullopt, kStart},
                  {1, unreachable(kStart), 2s},
                  {3, due(), std::nullopt, kStart},
                  {3, unreachable(kStart), 4s},
                  {7, unreachable(kStart), 8s},
                  {15, unreachable(kStart), 16s},
                  {31, unreachable(kStart), 32s},
                  {63, unreachable(kStart), 60s},
                  {123, unreachable(kStart), 60s},
                  {183, due(), std::nullopt, kStart},
                  {184, shown(kStart)}},
                 kStart},
        Scenario{"a_stable_minute_starts_the_count_again",
                 {{0, ended(), 1s},
                  {1, shown(kShop)},
                  {2, ended(), 2s},
                  {4, shown(kShop)},
                  {64, ended(), 1s}},
                 kShop},
        Scenario{"less_than_a_stable_minute_keeps_the_count",
                 {{0, ended(), 1s},
                  {1, shown(kShop)},
                  {2, ended(), 2s},
                  {4, shown(kShop)},
                  {63, ended(), 4s}},
                 kShop},
        Scenario{"later_pages_do_not_restart_the_stable_minute",
                 {{0, ended(), 1s},
                  {1, shown(kShop)},
                  {50, shown(kStart)},
                  {59, shown(kShop)},
                  {61, ended(), 1s}},
                 kShop},
        Scenario{"the_apps_own_answers_and_the_engines_refusals_are_left_alone",
                 {{0, shown(kShop)},
                  {1, failed(kStart, LoadFailureKind::answered)},
                  {2, failed(kStart, LoadFailureKind::cancelled)},
                  {3, failed(kStart, LoadFailureKind::other)},
                  {4, unreachable("https://example.com/")},
                  {5, failed("not a url", LoadFailureKind::unreachable)}},
                 kShop},
        Scenario{"a_link_clicked_while_the_app_is_down_brings_back_the_last_page",
                 {{0, shown(kShop)},
                  {5, started("https://app.velmaris.com/courses")},
                  {5, unreachable("https://app.velmaris.com/courses"), 1s},
                  {6, due(), std::nullopt, kShop}},
                 kShop},
        // The network's return cuts a wait to a second at most; a retry already due within a
        // second is left as it is, and with nothing waiting there is nothing to hurry.
        Scenario{"the_network_back_cuts_a_long_wait_to_a_second",
                 {{0, network_back()},
                  {0, started(kStart)},
                  {0, unreachable(kStart), 1s},
                  {1, due(), std::nullopt, kStart},
                  {1, started(kStart)},
                  {1, unreachable(kStart), 2s},
                  {3, due(), std::nullopt, kStart},
                  {3, started(kStart)},
                  {3, unreachable(kStart), 4s},
                  {7, due(), std::nullopt, kStart},
                  {7, started(kStart)},
                  {7, unreachable(kStart), 8s},
                  {9, network_back(), 1s},
                  {9500ms, network_back()},
                  {10, due(), std::nullopt, kStart},
                  {10, started(kStart)},
                  {10, shown(kStart)},
                  {11, network_back()}},
                 kStart},
        // The last attempt began longer ago than the step's delay (its failure took that long
        // to come): the network's return retries at once.
        Scenario{"the_network_back_retries_at_once_when_no_attempt_was_made_for_a_step",
                 {{0, started(kStart)},
                  {30, unreachable(kStart), 1s},
                  {30500ms, network_back(), 0s},
                  {30500ms, due(), std::nullopt, kStart}},
                 kStart},
        // A Wi-Fi or VPN that changes every 300 ms reports the network back every 600 ms while
        // the app cannot be reached: one attempt every 1.2 s rather than one per report, and
        // the count goes on, so that the wait after the flapping is the backoff's.
        Scenario{"a_flapping_network_keeps_the_backoff",
                 {{0, started(kStart)},
                  {0, unreachable(kStart), 1s},
                  {600ms, network_back()},
                  {1000ms, due(), std::nullopt, kStart},
                  {1000ms, started(kStart)},
                  {1000ms, unreachable(kStart), 2s},
                  {1200ms, network_back(), 1s},
                  {1800ms, network_back()},
                  {2200ms, due(), std::nullopt, kStart},
                  {2200ms, started(kStart)},
                  {2200ms, unreachable(kStart), 4s},
                  {2400ms, network_back(), 1s},
                  {3000ms, network_back()},
                  {3400ms, due(), std::nullopt, kStart},
                  {3400ms, started(kStart)},
                  {3400ms, unreachable(kStart), 8s},
                  {3600ms, network_back(), 1s},
                  {4200ms, network_back()},
                  {4600ms, due(), std::nullopt, kStart},
                  {4600ms, started(kStart)},
                  {4600ms, unreachable(kStart), 16s},
                  {20600ms, due(), std::nullopt, kStart}},
                 kStart},
        Scenario{"a_page_shown_meanwhile_cancels_the_waiting_retry",
                 {{0, unreachable(kStart), 1s}, {0, shown(kShop)}, {1, due()}},
                 kShop},
        Scenario{"a_deep_link_that_failed_is_delivered_once_the_app_answers",
                 {{0, shown(kShop)},
                  {1, started(kHandOff)},
                  {1, unreachable(kHandOff), 1s},
                  {2, due(), std::nullopt, kHandOff},
                  {2, started(kHandOff)},
                  {2, unreachable(kHandOff), 2s},
                  {4, due(), std::nullopt, kHandOff},
                  {4, started(kHandOff)},
                  // The application answers the hand-off by sending the window on.
                  {4, started(kStart)},
                  {5, shown(kStart)},
                  // Never again: a later reload shows the page, not the hand-off.
                  {6, ended(), 4s},
                  {10, due(), std::nullopt, kStart}},
                 kStart},
        Scenario{"a_link_target_the_app_answers_with_an_error_is_delivered",
                 {{0, started(kHandOff)},
                  {0, failed(kHandOff, LoadFailureKind::answered)},
                  {1, ended(), 1s},
                  {2, due(), std::nullopt, kStart}},
                 kStart},
        Scenario{"a_link_target_shown_as_it_is_is_not_reloaded",
                 {{0, shown(kShop)},
                  {1, started(kShopReturn)},
                  {2, shown(kShopReturn)},
                  {3, ended(), 1s},
                  {4, due(), std::nullopt, kShop}},
                 kShop},
        Scenario{"a_newer_link_replaces_an_older_undelivered_one",
                 {{0, started(kHandOff)},
                  {0, unreachable(kHandOff), 1s},
                  {0, started(kShopReturn)},
                  {0, unreachable(kShopReturn), 2s},
                  {2, due(), std::nullopt, kShopReturn},
                  {2, started(kShopReturn)},
                  {2, shown(kShopReturn)}},
                 kStart},
        Scenario{"a_newer_hand_off_replaces_the_older_hand_off",
                 {{0, started(kHandOff)},
                  {0, unreachable(kHandOff), 1s},
                  {0, started(kHandOff2)},
                  {0, unreachable(kHandOff2), 2s},
                  {2, due(), std::nullopt, kHandOff2}},
                 kHandOff2},
        // The link's own load is the attempt: the retry that waited for the older address
        // loads nothing beside it, or the link would reach the app twice if it came back just
        // then. Its failure schedules the next retry, which loads the link.
        Scenario{"a_link_arriving_while_a_retry_waits_is_loaded_once",
                 {{0, unreachable(kStart), 1s},
                  {500ms, started(kHandOff)},
                  {1, due()},
                  {1500ms, unreachable(kHandOff), 2s},
                  {3500ms, due(), std::nullopt, kHandOff}},
                 kHandOff},
        Scenario{"a_link_arriving_while_a_retry_waits_is_delivered_by_its_own_load",
                 {{0, unreachable(kStart), 1s},
                  {500ms, started(kShopReturn)},
                  {1, due()},
                  {1, network_back()},
                  {2, shown(kShopReturn)}},
                 kStart},
        Scenario{"the_start_address_is_wanted_before_any_page_showed",
                 {{0, ended(PageProcessEnd::engine_exited), 1s}, {1, due(), std::nullopt, kStart}},
                 kStart},
        Scenario{"pages_of_other_origins_never_become_wanted",
                 {{0, shown(kShop)},
                  {1, shown("https://example.com/")},
                  {2, started("https://example.com/api/auth/desktop/handoff?code=ab")}},
                 kShop}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RetryDelay, DoublesFromOneSecondUpToAMinute) {
  const std::vector<std::pair<unsigned, std::chrono::seconds>> table = {
      {1, 1s}, {2, 2s}, {3, 4s}, {6, 32s}, {7, 60s}, {8, 60s}, {1000, 60s}, {4294967295U, 60s}};
  for (const auto& [failures, delay] : table) EXPECT_EQ(retry_delay(failures), delay) << failures;
}

TEST(RecoveryLog, NamesWhatHappenedAndWhatFollowsWithoutOneTimeCodes) {
  const auto now = RecoveryClock::time_point{};
  RecoveryState state = initial_recovery_state(kStartAddress);
  state = next_recovery_step(state, started(kHandOff), now, kAppOrigin).state;
  const RecoveryStep failure = next_recovery_step(state, unreachable(kHandOff), now, kAppOrigin);
  EXPECT_EQ(failure.log,
            "recovery: could not reach https://app.velmaris.com/api/auth/desktop/handoff?… "
            "(net::ERR_CONNECTION_REFUSED (-102)); retrying "
            "https://app.velmaris.com/api/auth/desktop/handoff?… in 1 s");
  const RecoveryStep newer = next_recovery_step(failure.state, started(kHandOff2), now, kAppOrigin);
  ASSERT_TRUE(newer.log.has_value());
  EXPECT_EQ(newer.log->find("0a1b"), std::string::npos) << *newer.log;
  EXPECT_NE(newer.log->find("replaces"), std::string::npos) << *newer.log;

  // A refusal that is not retried is said too, or a link lost to it would leave no trace.
  const RecoveryState refused_state =
      next_recovery_step(initial_recovery_state(kStartAddress), started(kHandOff), now, kAppOrigin)
          .state;
  const RecoveryStep refused =
      next_recovery_step(refused_state, failed(kHandOff, LoadFailureKind::other), now, kAppOrigin);
  EXPECT_FALSE(refused.retry_after);
  EXPECT_EQ(refused.log.value_or(""),
            "recovery: could not load https://app.velmaris.com/api/auth/desktop/handoff?… "
            "(reason); not retrying");
  EXPECT_FALSE(next_recovery_step(refused_state, failed(kHandOff, LoadFailureKind::cancelled), now,
                                  kAppOrigin)
                   .log);

  const RecoveryStep crash =
      next_recovery_step(initial_recovery_state(kStartAddress), ended(), now, kAppOrigin);
  EXPECT_EQ(crash.log,
            "recovery: the page's process was killed; reloading "
            "https://app.velmaris.com/dashboard in 1 s");
}

// The controller on a fake main window: timers run, and the clock moves, when the test says so.
class WindowRecoveryTest : public ::testing::Test {
 protected:
  testing::FakeApp app;
  std::shared_ptr<testing::FakeWindow> window = app.add_main_window();
  std::vector<std::string> lines;
  RecoveryClock::time_point now{};
  std::shared_ptr<WindowRecovery> recovery = std::make_shared<WindowRecovery>(
      app.handle(), kAppOrigin, kStartAddress,
      [this](std::string_view line) { lines.emplace_back(line); }, [this] { return now; });
};

TEST_F(WindowRecoveryTest, OnlyTheLatestScheduledRetryLoads) {
  recovery->handle(shown(kShop));
  recovery->handle(unreachable(kShop));
  recovery->handle(network_back());
  ASSERT_EQ(window->timers.size(), 2U);
  EXPECT_EQ(window->timers[0].delay, 1000ms);
  EXPECT_EQ(window->timers[1].delay, 0ms);
  window->timers[1].task();
  window->timers[0].task();
  EXPECT_EQ(window->requests, std::vector<std::string>{"navigate " + kShop});
  EXPECT_EQ(lines.size(), 2U);
}

TEST_F(WindowRecoveryTest, TheNetworksReturnSchedulesTheRetryItsLineAnnounces) {
  recovery->handle(started(kStart));
  recovery->handle(unreachable(kStart));
  now += 1s;
  window->timers.at(0).task();
  recovery->handle(started(kStart));
  recovery->handle(unreachable(kStart));
  now += 200ms;
  recovery->handle(network_back());
  ASSERT_EQ(window->timers.size(), 3U);
  EXPECT_EQ(window->timers[2].delay, 1000ms);
  EXPECT_EQ(lines.back(),
            "recovery: the network is back; retrying https://app.velmaris.com/dashboard in 1 s");
  // The retry the report replaced does nothing when its time comes; the new one loads.
  window->timers[1].task();
  EXPECT_EQ(window->requests.size(), 1U);
  window->timers[2].task();
  EXPECT_EQ(window->requests.back(), "navigate " + kStart);
}

TEST_F(WindowRecoveryTest, ARetryOutlivingItsRecoveryDoesNothing) {
  recovery->handle(ended());
  ASSERT_EQ(window->timers.size(), 1U);
  recovery.reset();
  window->timers[0].task();
  EXPECT_TRUE(window->requests.empty());
}

TEST_F(WindowRecoveryTest, SeesOnlyNavigationsThePolicyLetThrough) {
  toolkit::WindowOptions options;
  options.on_navigation = [](std::string_view address) {
    return address.find("refused") == std::string_view::npos;
  };
  install_window_recovery(options, recovery);
  EXPECT_FALSE(options.on_navigation(kHandOff + "&refused"));
  EXPECT_EQ(recovery->state().link, std::nullopt);
  EXPECT_TRUE(options.on_navigation(kHandOff));
  EXPECT_EQ(recovery->state().link, kHandOff);

  options.on_load_failed({kHandOff, LoadFailureKind::unreachable, "refused"});
  // Reported as the first retry comes due: cut short to nothing, as the log line says.
  now += 1s;
  options.on_network_back();
  ASSERT_EQ(window->timers.size(), 2U);
  EXPECT_EQ(window->timers[1].delay, 0ms);
  EXPECT_TRUE(lines.back().ends_with(" now")) << lines.back();
  window->timers[1].task();
  EXPECT_EQ(window->requests, std::vector<std::string>{"navigate " + kHandOff});
  options.on_page_shown(kStart);
  options.on_page_process_ended(PageProcessEnd::crashed);
  ASSERT_EQ(window->timers.size(), 3U);
  window->timers[2].task();
  EXPECT_EQ(window->requests.back(), "navigate " + kStart);
}

}  // namespace
}  // namespace velmaris::window
