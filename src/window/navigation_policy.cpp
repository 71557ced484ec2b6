#include "window/navigation_policy.h"

#include <algorithm>
#include <array>

#include "url/form_urlencoded.h"
#include "window/main_window_lookup.h"

namespace velmaris::window {
namespace {

// Schemes the user's default handler takes over when the window refuses them.
constexpr std::array<std::string_view, 4> kHandedOnSchemes = {"http", "https", "mailto", "tel"};

bool handed_on(std::string_view scheme) {
  return std::ranges::find(kHandedOnSchemes, scheme) != kHandedOnSchemes.end();
}

NavigationDecision refuse() { return {}; }

}  // namespace

bool is_landing_path(std::string_view path) {
  return path.empty() || path == "/" || path == "/en" || path == "/fa" ||
         path.starts_with("/en/") || path.starts_with("/fa/");
}

url::Url with_desktop_flag(url::Url address) {
  const std::string_view query = address.query().value_or("");
  // The names are read as application/x-www-form-urlencoded ("+" a blank, escapes decoded),
  // so "desktop", "desk%74op" and "desktop=" all count as present.
  const auto pairs = url::parse_form_urlencoded(query);
  if (std::ranges::any_of(pairs, [](const auto& pair) { return pair.first == "desktop"; })) {
    return address;
  }
  if (query.empty()) {
    address.set_query("desktop=1");
  } else {
    address.set_query(std::string(query) + "&desktop=1");
  }
  return address;
}

NavigationDecision decide_navigation(const url::Url& address, const url::Url& app_origin) {
  // 1. Another origin never loads in the window; web, mail and telephone addresses go to
  //    the default handler with their full text, query and fragment included.
  if (!url::same_origin(address, app_origin)) {
    NavigationDecision decision = refuse();
    if (handed_on(address.scheme())) decision.open_externally = std::string(address.href());
    return decision;
  }
  // 2. The Google sign-in entry point runs in the default browser; the finished sign-in comes
  //    back through the sign-in hand-off link.
  if (address.path() == sign_in_path) {
    NavigationDecision decision = refuse();
    decision.open_externally = std::string(with_desktop_flag(address).href());
    return decision;
  }
  // 3. The root and the language landing pages are replaced by the start address.
  if (is_landing_path(address.path())) {
    NavigationDecision decision = refuse();
    decision.load_start_address = true;
    return decision;
  }
  // 4.
  return {.allow = true, .open_externally = std::nullopt, .load_start_address = false};
}

NavigationDecision decide_navigation(std::string_view address_text, const url::Url& app_origin) {
  auto address = url::parse(address_text);
  // NOTE: a text the shell cannot parse is refused rather than let through unchecked: the
  // engine might read it differently from this parser and load another origin.
  if (!address) return refuse();
  return decide_navigation(*address, app_origin);
}

NavigationPolicy::NavigationPolicy(toolkit::AppHandle app, url::Url app_origin,
                                   url::Url start_address, OpenExternally open_externally)
    : app_(app),
      app_origin_(std::move(app_origin)),
      start_address_(std::move(start_address)),
      open_externally_(std::move(open_externally)) {}

bool NavigationPolicy::operator()(std::string_view address_text) const {
  const NavigationDecision decision = decide_navigation(address_text, app_origin_);
  // Failures are dropped: the navigation is refused either way and the page stays put.
  if (decision.open_externally && open_externally_) {
    (void)open_externally_(*decision.open_externally);
  }
  if (decision.load_start_address) {
    // The window loads a new navigation of its own; refusing the current one does not cancel
    // it (the backends see to that), and the window is neither shown nor focused for it.
    if (auto main = find_main_window(app_)) (void)main->navigate(start_address_.href());
  }
  return decision.allow;
}

toolkit::NavigationHandler navigation_policy(toolkit::AppHandle app, const url::Url& app_origin,
                                             const url::Url& start_address,
                                             OpenExternally open_externally) {
  return [policy = NavigationPolicy(app, app_origin, start_address, std::move(open_externally))](
             std::string_view address) { return policy(address); };
}

}  // namespace velmaris::window
