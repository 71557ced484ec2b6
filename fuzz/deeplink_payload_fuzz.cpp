// "deep-link://new-url" payloads → links → the router, against a fake main window. At most one
// load, only to the two target paths on the app origin, with a value of the right characters.
#include <string>

#include "deeplink/listener.h"
#include "deeplink/router.h"
#include "fuzz_input.h"
#include "support/fake_app.h"
#include "url/url.h"

namespace {

bool all_of(std::string_view value, bool (*allowed)(char)) {
  for (char c : value) {
    if (!allowed(c)) return false;
  }
  return true;
}

bool is_hex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
bool is_order(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' ||
         c == '-';
}

void check_target(std::string_view address, const velmaris::url::Url& app_origin) {
  using velmaris::fuzz::invariant_broken;
  auto target = velmaris::url::parse(address);
  if (!target) invariant_broken("target does not parse");
  if (!velmaris::url::same_origin(*target, app_origin)) invariant_broken("target off the origin");
  if (target->fragment()) invariant_broken("target with a fragment");
  const auto query = target->query().value_or("");
  if (target->path() == "/api/auth/desktop/handoff") {
    if (!query.starts_with("code=")) invariant_broken("hand-off without code");
    const auto value = query.substr(5);
    if (value.empty() || value.size() > 128 || !all_of(value, is_hex)) {
      invariant_broken("bad code value");
    }
  } else if (target->path() == "/dashboard/shop/return") {
    if (!query.starts_with("order=")) invariant_broken("shop return without order");
    const auto value = query.substr(6);
    if (value.empty() || value.size() > 64 || !all_of(value, is_order)) {
      invariant_broken("bad order value");
    }
  } else {
    invariant_broken("unexpected target path");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velmaris;
  static const url::Url app_origin = *url::parse("https://app.velmaris.com:8443/x?y#z");
  const fuzz::ExactBuffer input(data, size);
  testing::FakeApp app;
  auto window = app.add_main_window();
  const auto links = deeplink::parse_new_url_payload(input.view());
  if (!links) return 0;
  deeplink::route_deep_links(app.handle(), app_origin, *links);

  if (window->requests.empty()) return 0;
  if (window->requests.size() != 4 || window->requests[0] != "unminimize" ||
      window->requests[1] != "show" || window->requests[2] != "set_focus" ||
      !window->requests[3].starts_with("navigate ")) {
    fuzz::invariant_broken("window requests not one load in order");
  }
  check_target(std::string_view(window->requests[3]).substr(9), app_origin);
  return 0;
}
