#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "update/accepted_record.h"
#include "update/transfer_plan.h"
#include "update/utc_time.h"

namespace velmaris::update {
namespace {

struct StepCase {
  std::string name;
  TransferState state;
  TransferStep step;
};

void PrintTo(const StepCase& c, std::ostream* out) { *out << c.name; }

class AfterATransfer : public ::testing::TestWithParam<StepCase> {};

TEST_P(AfterATransfer, KeepsResumesStartsOverOrDrops) {
  EXPECT_EQ(next_transfer_step(GetParam().state), GetParam().step);
}

INSTANTIATE_TEST_SUITE_P(
    Table, AfterATransfer,
    ::testing::Values(
        StepCase{"WholeAndMatching",
                 {.have = 10, .expected = 10, .digest_matches = true},
                 TransferStep::keep},
        StepCase{"WholeWithAnotherDigest",
                 {.have = 10, .expected = 10, .digest_matches = false},
                 TransferStep::drop},
        StepCase{"BrokenOff", {.have = 4, .expected = 10}, TransferStep::resume},
        StepCase{"NothingYet", {.have = 0, .expected = 10}, TransferStep::resume},
        StepCase{"ServerIgnoredTheRange",
                 {.have = 4, .expected = 10, .server_resumed = false},
                 TransferStep::start_over},
        StepCase{"LargerThanTheFeedSays", {.have = 11, .expected = 10}, TransferStep::start_over}),
    [](const auto& info) { return info.param.name; });

TEST(RetryDelay, DoublesFromAMinuteUpToSixHours) {
  EXPECT_EQ(retry_delay(1), std::chrono::minutes(1));
  EXPECT_EQ(retry_delay(2), std::chrono::minutes(2));
  EXPECT_EQ(retry_delay(5), std::chrono::minutes(16));
  EXPECT_EQ(retry_delay(9), std::chrono::minutes(256));
  EXPECT_EQ(retry_delay(10), std::chrono::minutes(360));
  EXPECT_EQ(retry_delay(1000), std::chrono::minutes(360));
}

TEST(AcceptedRecord, ReadsBackWhatItWrites) {
  const AcceptedFeed accepted{*base::parse_semver("1.2.3-rc.1"),
                              *parse_utc_time("2026-12-01T12:00:00Z")};
  const auto text = format_accepted_record(accepted);
  EXPECT_EQ(text, "1.2.3-rc.1\n1796126400\n");
  EXPECT_EQ(parse_accepted_record(text), accepted);
}

class UnreadableRecord : public ::testing::TestWithParam<std::string> {};

TEST_P(UnreadableRecord, IsAbsent) { EXPECT_EQ(parse_accepted_record(GetParam()), std::nullopt); }

INSTANTIATE_TEST_SUITE_P(Table, UnreadableRecord,
                         ::testing::Values("", "1.0.0\n", "1.0.0\n5", "1.0\n5\n", "1.0.0\n-5\n",
                                           "1.0.0\n5x\n", "1.0.0\n5\n6\n",
                                           "1.0.0\n" + std::string(600, '1') + "\n"),
                         [](const auto& info) { return "Case" + std::to_string(info.index); });

}  // namespace
}  // namespace velmaris::update
