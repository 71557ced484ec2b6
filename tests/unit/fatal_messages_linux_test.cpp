// Fatal messages and signals during start-up end through the program's stop; outside it they
// take Qt's own course. Each case runs in a child process (death tests), as the stop ends it.
#include <gtest/gtest.h>

#include <QLoggingCategory>
#include <QtGlobal>
#include <csignal>
#include <ostream>

#include "toolkit/fatal_messages.h"

namespace velmaris::toolkit {
namespace {

Q_LOGGING_CATEGORY(xcb_category, "qt.qpa.xcb")

struct StopCase {
  const char* what;
  void (*fail)();
  const char* expected;  // the whole of standard error, as a regular expression
  friend void PrintTo(const StopCase& stop, std::ostream* out) { *out << stop.what; }
};

class FatalDuringStartUp : public testing::TestWithParam<StopCase> {};

TEST_P(FatalDuringStartUp, EndsWithTheStopLineAloneAndStatus1) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        stop_on_fatal_messages("stopped: ");
        // Held back: a failed start-up prints its stop line alone.
        qWarning("a warning before the failure");
        GetParam().fail();
      },
      testing::ExitedWithCode(1), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FatalDuringStartUp,
    testing::Values(
        StopCase{"no_display",
                 [] {
                   qCWarning(xcb_category, "could not connect to display :987");
                   qFatal(
                       "This application failed to start because no Qt platform plugin could "
                       "be initialized. Reinstalling the application may fix this problem.");
                 },
                 "^stopped: no window can be opened \\(could not connect to display :987\\); "
                 "[^\n]*DISPLAY[^\n]*\n$"},
        StopCase{"web_engine_helper_missing",
                 [] {
                   qFatal(
                       "The following paths were searched for Qt WebEngine Process:\n"
                       "  /opt/missing/QtWebEngineProcess\nbut could not find it.");
                 },
                 "^stopped: the web engine's helper program QtWebEngineProcess cannot be found "
                 "\\(looked for /opt/missing/QtWebEngineProcess\\)[^\n]*\n$"},
        StopCase{"another_fatal_message_made_one_line", [] { qFatal("first line\nsecond line"); },
                 "^stopped: first line second line\n$"},
        StopCase{"the_engine_aborts", [] { std::raise(SIGABRT); },
                 "^stopped: the web engine ended abnormally while starting[^\n]*\n$"},
        StopCase{"the_engine_traps", [] { std::raise(SIGTRAP); },
                 "^stopped: the web engine ended abnormally while starting[^\n]*\n$"}),
    [](const testing::TestParamInfo<StopCase>& info) { return std::string(info.param.what); });

TEST(FatalAfterStartUp, TakesQtsOwnCourseAndHeldMessagesAreWritten) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        stop_on_fatal_messages("stopped: ");
        qWarning("held during start-up");
        restore_fatal_messages();
        qFatal("after start-up");
      },
      "held during start-up(.|\n)*after start-up");
}

TEST(FatalAfterStartUp, ALaterPrefixReplacesTheEarlierOne) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        stop_on_fatal_messages("building: ");
        stop_on_fatal_messages("setting up: ");
        qFatal("late");
      },
      testing::ExitedWithCode(1), "^setting up: late\n$");
}

}  // namespace
}  // namespace velmaris::toolkit
