// The page's zoom: its steps and limits as a table, the remembered text, and the memory in a
// real file across two runs.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "window/zoom.h"

namespace velmaris::window {
namespace {

using toolkit::ZoomRequest;

struct StepCase {
  const char* name;
  int from;
  ZoomRequest request;
  int to;
};

void PrintTo(const StepCase& c, std::ostream* os) { *os << c.name; }

class ZoomSteps : public ::testing::TestWithParam<StepCase> {};

TEST_P(ZoomSteps, MovesOneStepWithinTheLimits) {
  const auto& c = GetParam();
  EXPECT_EQ(next_zoom(c.from, c.request), c.to);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ZoomSteps,
    ::testing::Values(StepCase{"InFromNormal", 100, ZoomRequest::zoom_in, 110},
                      StepCase{"OutFromNormal", 100, ZoomRequest::zoom_out, 90},
                      StepCase{"InToTheTop", 190, ZoomRequest::zoom_in, 200},
                      StepCase{"InAtTheTop", 200, ZoomRequest::zoom_in, 200},
                      StepCase{"OutToTheBottom", 60, ZoomRequest::zoom_out, 50},
                      StepCase{"OutAtTheBottom", 50, ZoomRequest::zoom_out, 50},
                      StepCase{"ResetFromAbove", 170, ZoomRequest::reset, 100},
                      StepCase{"ResetFromBelow", 50, ZoomRequest::reset, 100},
                      // Off the steps: to the next step in that direction
                      StepCase{"InFromBetween", 115, ZoomRequest::zoom_in, 120},
                      StepCase{"OutFromBetween", 115, ZoomRequest::zoom_out, 110},
                      StepCase{"InFromBelowTheBottom", 20, ZoomRequest::zoom_in, 50},
                      StepCase{"OutFromAboveTheTop", 300, ZoomRequest::zoom_out, 200}),
    [](const auto& info) { return std::string(info.param.name); });

struct TextCase {
  const char* name;
  std::string text;
  int percent;
};

void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

class RememberedZoom : public ::testing::TestWithParam<TextCase> {};

TEST_P(RememberedZoom, IsAStepWithinTheLimitsOrNormal) {
  const auto& c = GetParam();
  EXPECT_EQ(parse_zoom(c.text), c.percent);
}

INSTANTIATE_TEST_SUITE_P(
    Table, RememberedZoom,
    ::testing::Values(TextCase{"Step", "120\n", 120}, TextCase{"WithoutNewline", "80", 80},
                      TextCase{"Bottom", "50", 50}, TextCase{"Top", "200", 200},
                      TextCase{"BelowTheBottom", "40", 100}, TextCase{"AboveTheTop", "210", 100},
                      TextCase{"OffTheSteps", "125", 100}, TextCase{"Negative", "-120", 100},
                      TextCase{"Fraction", "120.5", 100}, TextCase{"Words", "big", 100},
                      TextCase{"Empty", "", 100}, TextCase{"Huge", "99999999999999999999", 100}),
    [](const auto& info) { return std::string(info.param.name); });

class ZoomMemoryFile : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() /
              ("velmaris-zoom-test-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  std::filesystem::path folder_;
};

TEST_F(ZoomMemoryFile, KeepsTheZoomForTheNextRun) {
  const auto file = folder_ / "zoom";
  {
    ZoomMemory first(file);
    EXPECT_EQ(first.percent(), 100) << "nothing remembered yet";
    EXPECT_EQ(first.apply(ZoomRequest::zoom_in), 110);
    EXPECT_EQ(first.apply(ZoomRequest::zoom_in), 120);
  }
  ZoomMemory second(file);
  EXPECT_EQ(second.percent(), 120);
  EXPECT_FALSE(std::filesystem::exists(folder_ / "zoom.new")) << "the partial file is renamed";
}

TEST_F(ZoomMemoryFile, ZoomsEvenWhenItCannotBeRemembered) {
  ZoomMemory memory(folder_ / "missing-folder" / "zoom");
  EXPECT_EQ(memory.apply(ZoomRequest::zoom_out), 90);
  EXPECT_EQ(memory.percent(), 90);
}

}  // namespace
}  // namespace velmaris::window
