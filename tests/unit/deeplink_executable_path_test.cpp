#include <gtest/gtest.h>

#include <string>

#include "base/utf.h"
#include "deeplink/executable_path.h"

namespace velmaris::deeplink {
namespace {

struct PathCase {
  const char* name;
  std::u16string path;
  std::u16string expected;
};

void PrintTo(const PathCase& c, std::ostream* os) { *os << c.name; }

class ExtendedLengthPrefix : public ::testing::TestWithParam<PathCase> {};

TEST_P(ExtendedLengthPrefix, IsRemovedOnlyWhereThePlainPathIsValid) {
  EXPECT_EQ(without_redundant_extended_length_prefix(GetParam().path), GetParam().expected)
      << base::utf16_to_utf8_lossy(GetParam().path);
}

const std::u16string long_component(255, u'a');
const std::u16string too_long_component(256, u'a');
// 3 + 255 + 2 characters: the limit of 260 in all, then one more.
const std::u16string path_260 = u"C:\\" + std::u16string(255, u'b') + u"\\x";
const std::u16string path_261 = path_260 + u"y";

INSTANTIATE_TEST_SUITE_P(
    Paths, ExtendedLengthPrefix,
    ::testing::Values(
        PathCase{"PrefixRemoved", u"\\\\?\\C:\\Apps\\Shell\\shell.exe",
                 u"C:\\Apps\\Shell\\shell.exe"},
        PathCase{"NoPrefix", u"C:\\Apps\\shell.exe", u"C:\\Apps\\shell.exe"},
        PathCase{"LowerCaseDrive", u"\\\\?\\d:\\x.exe", u"d:\\x.exe"},
        PathCase{"LongestComponent", u"\\\\?\\C:\\" + long_component, u"C:\\" + long_component},
        PathCase{"ComponentTooLong", u"\\\\?\\C:\\" + too_long_component,
                 u"\\\\?\\C:\\" + too_long_component},
        PathCase{"LongestPath", u"\\\\?\\" + path_260, path_260},
        PathCase{"PathTooLong", u"\\\\?\\" + path_261, u"\\\\?\\" + path_261},
        PathCase{"Unc", u"\\\\?\\UNC\\server\\share\\x.exe", u"\\\\?\\UNC\\server\\share\\x.exe"},
        PathCase{"DotDotComponent", u"\\\\?\\C:\\a\\..\\x.exe", u"\\\\?\\C:\\a\\..\\x.exe"},
        PathCase{"DotComponent", u"\\\\?\\C:\\a\\.\\x.exe", u"\\\\?\\C:\\a\\.\\x.exe"},
        PathCase{"EmptyComponent", u"\\\\?\\C:\\a\\\\x.exe", u"\\\\?\\C:\\a\\\\x.exe"},
        PathCase{"TrailingDot", u"\\\\?\\C:\\a.\\x.exe", u"\\\\?\\C:\\a.\\x.exe"},
        PathCase{"TrailingSpace", u"\\\\?\\C:\\a \\x.exe", u"\\\\?\\C:\\a \\x.exe"},
        PathCase{"LessThan", u"\\\\?\\C:\\a<b\\x.exe", u"\\\\?\\C:\\a<b\\x.exe"},
        PathCase{"Colon", u"\\\\?\\C:\\a:b\\x.exe", u"\\\\?\\C:\\a:b\\x.exe"},
        PathCase{"ForwardSlash", u"\\\\?\\C:\\a/b\\x.exe", u"\\\\?\\C:\\a/b\\x.exe"},
        PathCase{"DeviceFolder", u"\\\\?\\C:\\con\\x.exe", u"\\\\?\\C:\\con\\x.exe"},
        PathCase{"DeviceWithExtension", u"\\\\?\\C:\\x\\Nul.txt", u"\\\\?\\C:\\x\\Nul.txt"},
        PathCase{"DeviceWithSpaceBeforeExtension", u"\\\\?\\C:\\COM1 .exe",
                 u"\\\\?\\C:\\COM1 .exe"},
        PathCase{"DeviceAsFile", u"\\\\?\\C:\\lpt9", u"\\\\?\\C:\\lpt9"},
        PathCase{"DeviceWithSuperscriptDigit", u"\\\\?\\C:\\COM\u00b9", u"\\\\?\\C:\\COM\u00b9"},
        PathCase{"Com10IsNoDevice", u"\\\\?\\C:\\COM10\\x.exe", u"C:\\COM10\\x.exe"},
        PathCase{"ConsoleIsNoDevice", u"\\\\?\\C:\\console\\x.exe", u"C:\\console\\x.exe"},
        PathCase{"TrailingBackslash", u"\\\\?\\C:\\x\\", u"\\\\?\\C:\\x\\"},
        PathCase{"DriveRelative", u"\\\\?\\C:x.exe", u"\\\\?\\C:x.exe"},
        PathCase{"DigitDrive", u"\\\\?\\1:\\x.exe", u"\\\\?\\1:\\x.exe"},
        PathCase{"VolumeName", u"\\\\?\\Volume{0}\\x.exe", u"\\\\?\\Volume{0}\\x.exe"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velmaris::deeplink
