// What the main window offers beyond the page: developer tools, context-menu entries and web
// permissions, each as a table of cases.
#include "window/window_offers.h"

#include <gtest/gtest.h>

#include <string>

namespace velmaris::window {
namespace {

using toolkit::MenuEntry;
using toolkit::WebFeature;

TEST(DeveloperTools, OnlyInDevelopmentBuilds) {
  EXPECT_TRUE(developer_tools_allowed(BuildKind::development));
  EXPECT_FALSE(developer_tools_allowed(BuildKind::release));
}

struct MenuCase {
  const char* name;
  MenuEntry entry;
  bool in_development;
  bool in_release;
};

void PrintTo(const MenuCase& c, std::ostream* os) { *os << c.name; }

class MenuEntries : public ::testing::TestWithParam<MenuCase> {};

TEST_P(MenuEntries, OfferedPerBuild) {
  const auto& c = GetParam();
  EXPECT_EQ(menu_entry_offered(c.entry, BuildKind::development), c.in_development);
  EXPECT_EQ(menu_entry_offered(c.entry, BuildKind::release), c.in_release);
}

INSTANTIATE_TEST_SUITE_P(
    Table, MenuEntries,
    ::testing::Values(
        // Editing
        MenuCase{"Undo", MenuEntry::undo, true, true},
        MenuCase{"Redo", MenuEntry::redo, true, true}, MenuCase{"Cut", MenuEntry::cut, true, true},
        MenuCase{"Copy", MenuEntry::copy, true, true},
        MenuCase{"Paste", MenuEntry::paste, true, true},
        MenuCase{"PasteAndMatchStyle", MenuEntry::paste_and_match_style, true, true},
        MenuCase{"SelectAll", MenuEntry::select_all, true, true},
        // Copying links and images
        MenuCase{"CopyLink", MenuEntry::copy_link, true, true},
        MenuCase{"CopyImage", MenuEntry::copy_image, true, true},
        MenuCase{"CopyImageAddress", MenuEntry::copy_image_address, true, true},
        // History
        MenuCase{"Back", MenuEntry::back, true, true},
        MenuCase{"Forward", MenuEntry::forward, true, true},
        MenuCase{"Reload", MenuEntry::reload, true, true},
        // Development only
        MenuCase{"SavePage", MenuEntry::save_page, true, false},
        MenuCase{"Inspect", MenuEntry::inspect, true, false},
        // Never
        MenuCase{"NewWindow", MenuEntry::open_link_in_new_window, false, false},
        MenuCase{"NewTab", MenuEntry::open_link_in_new_tab, false, false},
        MenuCase{"SaveLink", MenuEntry::save_link, false, false},
        MenuCase{"SaveImage", MenuEntry::save_image, false, false},
        MenuCase{"ViewPageSource", MenuEntry::view_page_source, false, false},
        MenuCase{"Unknown", MenuEntry::other, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

const url::Url kAppOrigin = *url::parse("https://app.velmaris.com");

struct PermissionCase {
  const char* name;
  std::string origin_address;
  WebFeature feature;
  bool granted;
};

void PrintTo(const PermissionCase& c, std::ostream* os) { *os << c.name; }

class Permissions : public ::testing::TestWithParam<PermissionCase> {};

TEST_P(Permissions, Decides) {
  const auto& c = GetParam();
  EXPECT_EQ(
      permission_granted({.origin_address = c.origin_address, .feature = c.feature}, kAppOrigin),
      c.granted);
}

const std::string kApp = "https://app.velmaris.com/";
const std::string kForeign = "https://widgets.example.com/";

INSTANTIATE_TEST_SUITE_P(
    Table, Permissions,
    ::testing::Values(
        // The app origin: notifications and clipboard writes only
        PermissionCase{"AppNotifications", kApp, WebFeature::notifications, true},
        PermissionCase{"AppClipboardWrite", kApp, WebFeature::clipboard_write, true},
        PermissionCase{"AppOriginWithoutSlash", "https://app.velmaris.com",
                       WebFeature::notifications, true},
        PermissionCase{"AppClipboardRead", kApp, WebFeature::clipboard_read, false},
        PermissionCase{"AppCamera", kApp, WebFeature::camera, false},
        PermissionCase{"AppMicrophone", kApp, WebFeature::microphone, false},
        PermissionCase{"AppGeolocation", kApp, WebFeature::geolocation, false},
        PermissionCase{"AppMidi", kApp, WebFeature::midi, false},
        PermissionCase{"AppScreenCapture", kApp, WebFeature::screen_capture, false},
        PermissionCase{"AppPointerLock", kApp, WebFeature::pointer_lock, false},
        PermissionCase{"AppUnknown", kApp, WebFeature::other, false},
        // A foreign frame, or the app's host under another scheme or port
        PermissionCase{"ForeignNotifications", kForeign, WebFeature::notifications, false},
        PermissionCase{"ForeignClipboardWrite", kForeign, WebFeature::clipboard_write, false},
        PermissionCase{"ForeignClipboardRead", kForeign, WebFeature::clipboard_read, false},
        PermissionCase{"ForeignCamera", kForeign, WebFeature::camera, false},
        PermissionCase{"PlainHttp", "http://app.velmaris.com/", WebFeature::notifications, false},
        PermissionCase{"OtherPort", "https://app.velmaris.com:8443/", WebFeature::notifications,
                       false},
        PermissionCase{"Subdomain", "https://eu.app.velmaris.com/", WebFeature::notifications,
                       false},
        // Origins that name no host: an opaque origin, nothing, not an address
        PermissionCase{"OpaqueOrigin", "null", WebFeature::notifications, false},
        PermissionCase{"Empty", "", WebFeature::clipboard_write, false},
        PermissionCase{"DataAddress", "data:text/html,hi", WebFeature::notifications, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velmaris::window
