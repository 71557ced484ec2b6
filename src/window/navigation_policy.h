// The main window's navigation policy: the window stays on the app origin. Other origins are
// refused (web, mail and telephone addresses go to the default handler), the Google sign-in
// entry point goes to the default browser marked with "desktop=1", and landing paths show the
// start address instead.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "toolkit/app_handle.h"
#include "toolkit/window.h"
#include "url/url.h"

namespace velmaris::window {

// Hands an address the window does not load to the user's default handler (the program
// passes its opener service).
using OpenExternally = std::function<Status(std::string_view address)>;

// What to do about one top-level navigation.
struct NavigationDecision {
  bool allow = false;
  // The full address text to hand to `OpenExternally`.
  std::optional<std::string> open_externally;
  // Load the start address into the main window (without showing or focusing it).
  bool load_start_address = false;
  friend bool operator==(const NavigationDecision&, const NavigationDecision&) = default;
};

inline constexpr std::string_view sign_in_path = "/api/auth/google";

// The decision for a parsed address, in the order: other origin, sign-in path, landing path,
// allow. Pure: it only says what to do.
[[nodiscard]] NavigationDecision decide_navigation(const url::Url& address,
                                                   const url::Url& app_origin);

// The decision for an address text as the web view hands it over. A text that does not parse
// is refused with nothing handed on.
[[nodiscard]] NavigationDecision decide_navigation(std::string_view address_text,
                                                   const url::Url& app_origin);

// "desktop=1" added to the query of a sign-in address, unless a pair named "desktop" (any
// value) is already there.
[[nodiscard]] url::Url with_desktop_flag(url::Url address);

// A path that is empty, "/", "/en" or "/fa", or that begins with "/en/" or "/fa/"
// (case-sensitive).
[[nodiscard]] bool is_landing_path(std::string_view path);

// The policy object of the main window: copies of the application handle, the app origin, the
// start address and the hand-over, fixed at creation. Carries out the decision: hands
// addresses on, asks the main window to load the start address, answers allow or refuse.
class NavigationPolicy {
 public:
  NavigationPolicy(toolkit::AppHandle app, url::Url app_origin, url::Url start_address,
                   OpenExternally open_externally);

  [[nodiscard]] bool operator()(std::string_view address_text) const;

 private:
  toolkit::AppHandle app_;
  url::Url app_origin_;
  url::Url start_address_;
  OpenExternally open_externally_;
};

// The policy as the main window's navigation handler.
[[nodiscard]] toolkit::NavigationHandler navigation_policy(toolkit::AppHandle app,
                                                           const url::Url& app_origin,
                                                           const url::Url& start_address,
                                                           OpenExternally open_externally);

}  // namespace velmaris::window
