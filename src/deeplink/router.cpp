#include "deeplink/router.h"

#include <algorithm>

#include "url/form_urlencoded.h"
#include "window/app_address.h"
#include "window/deep_link_targets.h"
#include "window/main_window_lookup.h"

namespace velmaris::deeplink {
namespace {

struct LinkKind {
  std::string_view host;           // the form with a host: host ...
  std::string_view path_for_host;  // ... and this trimmed path
  std::string_view path_alone;     // the form without a host: this trimmed path
  std::string_view key;
  std::size_t max_length;
  bool (*allowed)(unsigned char);
  std::string_view target_path;
};

bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }
bool is_upper(unsigned char c) { return c >= 'A' && c <= 'Z'; }
bool is_lower(unsigned char c) { return c >= 'a' && c <= 'z'; }

bool is_hex_digit(unsigned char c) {
  return is_digit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

bool is_order_char(unsigned char c) {
  return is_digit(c) || is_upper(c) || is_lower(c) || c == '_' || c == '-';
}

constexpr LinkKind sign_in_hand_off{
    "auth", "", "auth", "code", 128, is_hex_digit, window::hand_off_path};
constexpr LinkKind shop_return{"shop", "return",      "shop/return",           "order",
                               64,     is_order_char, window::shop_return_path};

std::string_view trim_slashes(std::string_view path) {
  const auto first = path.find_first_not_of('/');
  if (first == std::string_view::npos) return {};
  const auto last = path.find_last_not_of('/');
  return path.substr(first, last - first + 1);
}

// Host and trimmed path are compared byte for byte: the opaque host of a `velmaris` link keeps
// its case, so "Auth" is not "auth".
const LinkKind* classify(const url::Url& link) {
  const std::string_view host = link.has_host() ? link.hostname() : std::string_view{};
  const std::string_view path = trim_slashes(link.path());
  for (const LinkKind* kind : {&sign_in_hand_off, &shop_return}) {
    if (host.empty() ? path == kind->path_alone
                     : host == kind->host && path == kind->path_for_host) {
      return kind;
    }
  }
  return nullptr;
}

// The test is on bytes, so any non-ASCII character fails.
bool is_valid_value(const LinkKind& kind, std::string_view value) {
  return !value.empty() && value.size() <= kind.max_length &&
         std::ranges::all_of(value,
                             [&](char c) { return kind.allowed(static_cast<unsigned char>(c)); });
}

}  // namespace

std::optional<std::string> first_query_value(const url::Url& link, std::string_view key) {
  const auto query = link.query();
  if (!query) return std::nullopt;
  for (auto& [name, value] : url::parse_form_urlencoded(*query)) {
    if (name == key) return std::move(value);
  }
  return std::nullopt;
}

void route_deep_links(toolkit::AppHandle app, const url::Url& app_origin,
                      std::span<const url::Url> links) {
  for (const url::Url& link : links) {
    if (link.scheme() != router_scheme) continue;
    const LinkKind* kind = classify(link);
    if (kind == nullptr) continue;
    const auto value = first_query_value(link, kind->key);
    if (!value || !is_valid_value(*kind, *value)) continue;
    url::Url target = window::app_address(app_origin, kind->target_path);
    // The value holds unreserved characters only, so it needs no escaping.
    target.set_query(std::string(kind->key) + "=" + *value);
    show_in_main_window(app, target);
    return;
  }
}

void show_in_main_window(toolkit::AppHandle app, const url::Url& address) {
  const auto window = window::find_main_window(app);
  if (window == nullptr) return;
  window::bring_to_front(*window);
  (void)window->navigate(address.href());
}

}  // namespace velmaris::deeplink
