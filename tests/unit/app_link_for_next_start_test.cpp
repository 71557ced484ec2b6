#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/link_for_next_start.h"
#include "toolkit/input_limits.h"

namespace velmaris::app {
namespace {

class KeptLink : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ =
        std::filesystem::temp_directory_path() /
        ("velmaris-kept-link-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(folder_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  std::filesystem::path file() const { return folder_ / "profile" / "link-for-next-start"; }

  std::filesystem::path folder_;
};

TEST_F(KeptLink, IsTakenOnceByTheNextStart) {
  ASSERT_TRUE(keep_link_for_next_start(file(), "velmaris://auth?code=old"));
  ASSERT_TRUE(keep_link_for_next_start(file(), "velmaris://auth?code=ab12"));
  EXPECT_EQ(take_kept_link(file()), "velmaris://auth?code=ab12");
  EXPECT_FALSE(std::filesystem::exists(file()));
  EXPECT_EQ(take_kept_link(file()), std::nullopt);
}

TEST_F(KeptLink, TooLongIsNeitherKeptNorTaken) {
  const std::string too_long(toolkit::max_link_bytes + 1, 'a');
  EXPECT_FALSE(keep_link_for_next_start(file(), too_long));
  std::filesystem::create_directories(file().parent_path());
  std::ofstream(file()) << too_long;
  EXPECT_EQ(take_kept_link(file()), std::nullopt);
  EXPECT_FALSE(std::filesystem::exists(file())) << "a file that is no link is removed too";
}

TEST(UpdateSetupObject, IsTheNameTheSetupHolds) {
  EXPECT_EQ(update_setup_object_name("com.velmaris.desktop"),
            "Local\\com.velmaris.desktop.update-setup");
}

}  // namespace
}  // namespace velmaris::app
