#include <gtest/gtest.h>

#include "deeplink/desktop_entry.h"

namespace velmaris::deeplink {
namespace {

TEST(ExecArgument, QuotesAndEscapesByBothRulesWhereNeeded) {
  const std::pair<std::string, std::string> cases[] = {
      {"/opt/velmaris/velmaris-desktop", "/opt/velmaris/velmaris-desktop"},
      {"/usr/lib/x86_64-linux-gnu/v_1.0+b/velmaris-desktop",
       "/usr/lib/x86_64-linux-gnu/v_1.0+b/velmaris-desktop"},
      {"/opt/a=b/v", R"("/opt/a=b/v")"},
      {"/opt/it's/v", R"("/opt/it's/v")"},
      {"/opt/My Apps/v", R"("/opt/My Apps/v")"},
      {R"(/a"b)", R"("/a\\"b")"},  // the quoting escape is itself escaped
      {"/a`b$c", R"("/a\\`b\\$c")"},
      {R"(/a\b)", R"("/a\\\\b")"},  // a literal backslash is four in the file
      {"/a%u", R"("/a%%u")"},
      {"/a\nExec=evil", R"("/a\nExec=evil")"},
      {"/a\tb\rc", R"("/a\tb\rc")"},
  };
  for (const auto& [path, expected] : cases) EXPECT_EQ(exec_argument(path), expected) << path;
}

TEST(DesktopEntryText, NamesTheSchemeAndPassesTheLink) {
  const auto text = desktop_entry_text(
      {"Velmaris", "com.velmaris.desktop", "/opt/v/velmaris-desktop", "x-scheme-handler/velmaris"});
  EXPECT_TRUE(text.starts_with("[Desktop Entry]\n"));
  EXPECT_NE(text.find("\nExec=/opt/v/velmaris-desktop %u\n"), std::string::npos);
  EXPECT_NE(text.find("\nMimeType=x-scheme-handler/velmaris;\n"), std::string::npos);
  EXPECT_NE(text.find("\nType=Application\n"), std::string::npos);
}

struct MimeappsCase {
  std::string name;
  std::string before;
  std::string after;
};

void PrintTo(const MimeappsCase& c, std::ostream* os) { *os << c.name; }

class WithDefaultApplication : public ::testing::TestWithParam<MimeappsCase> {};

TEST_P(WithDefaultApplication, SetsOneLineAndKeepsTheRest) {
  EXPECT_EQ(with_default_application(GetParam().before, "x-scheme-handler/velmaris",
                                     "com.velmaris.desktop.desktop"),
            GetParam().after);
}

constexpr std::string_view ours = "x-scheme-handler/velmaris=com.velmaris.desktop.desktop;\n";

INSTANTIATE_TEST_SUITE_P(
    Files, WithDefaultApplication,
    ::testing::Values(
        MimeappsCase{"Missing", "", "[Default Applications]\n" + std::string(ours)},
        MimeappsCase{"OtherGroupOnly", "[Added Associations]\ntext/plain=a.desktop;\n",
                     "[Added Associations]\ntext/plain=a.desktop;\n\n[Default Applications]\n" +
                         std::string(ours)},
        MimeappsCase{"AppendedToTheGroup",
                     "[Default Applications]\ntext/html=b.desktop;\n\n[Added Associations]\n"
                     "text/plain=a.desktop;\n",
                     "[Default Applications]\ntext/html=b.desktop;\n" + std::string(ours) +
                         "\n[Added Associations]\ntext/plain=a.desktop;\n"},
        MimeappsCase{
            "ReplacedInPlace",
            "# mine\n[Default Applications]\nx-scheme-handler/velmaris = old.desktop;\n"
            "text/html=b.desktop;",
            "# mine\n[Default Applications]\n" + std::string(ours) + "text/html=b.desktop;\n"},
        MimeappsCase{"SameKeyInOtherGroupKept",
                     "[Added Associations]\nx-scheme-handler/velmaris=other.desktop;\n",
                     "[Added Associations]\nx-scheme-handler/velmaris=other.desktop;\n\n"
                     "[Default Applications]\n" +
                         std::string(ours)},
        MimeappsCase{"AlreadyThere", "[Default Applications]\n" + std::string(ours),
                     "[Default Applications]\n" + std::string(ours)}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace velmaris::deeplink
