// The opener service: its page commands and its script.
#include <gtest/gtest.h>

#include "page/opener.h"
#include "support/fake_app.h"
#include "support/recording_opener.h"

namespace velmaris::page {
namespace {

namespace fs = std::filesystem;

TEST(OpenerCommands, CarryOutWhatTheyName) {
  testing::FakeApp app;
  testing::RecordingOpener opener;
  EXPECT_EQ(opener.handle_command(app.handle(), "open_url", R"({"url":"https://example.com/"})"),
            toolkit::PageReply("null"));
  EXPECT_EQ(opener.handle_command(app.handle(), "open_path", R"({"path":"/tmp"})"),
            toolkit::PageReply("null"));
  EXPECT_EQ(opener.handle_command(app.handle(), "reveal_item_in_dir", R"({"paths":["/a","/b"]})"),
            toolkit::PageReply("null"));
  EXPECT_EQ(opener.opened, (std::vector<std::string>{"https://example.com/", "/tmp"}));
  EXPECT_EQ(opener.revealed, (std::vector<fs::path>{"/a", "/b"}));
}

TEST(OpenerCommands, RefuseANamedProgramAndBadArguments) {
  testing::FakeApp app;
  testing::RecordingOpener opener;
  EXPECT_FALSE(
      opener.handle_command(app.handle(), "open_url", R"({"url":"https://e.com/","with":"sh"})"));
  EXPECT_FALSE(opener.handle_command(app.handle(), "open_url", R"({"href":"https://e.com/"})"));
  EXPECT_FALSE(opener.handle_command(app.handle(), "reveal_item_in_dir", R"({"paths":[1]})"));
  EXPECT_EQ(opener.handle_command(app.handle(), "launch", "{}"),
            toolkit::PageReply(std::unexpected("Command plugin:opener|launch not found")));
  EXPECT_TRUE(opener.opened.empty());
  EXPECT_TRUE(opener.revealed.empty());
}

TEST(OpenerScripts, BringTheLinkClickScript) {
  testing::RecordingOpener opener;
  const auto scripts = opener.page_scripts();
  ASSERT_EQ(scripts.size(), 1u);
  EXPECT_NE(scripts[0].find("plugin:opener|open_url"), std::string::npos);
}

}  // namespace
}  // namespace velmaris::page
