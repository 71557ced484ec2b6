// Navigation addresses chosen by pages: nothing off the app origin is ever allowed, and only
// http, https, mailto and tel addresses are handed to the default handler.
#include "fuzz_input.h"
#include "url/url.h"
#include "window/navigation_policy.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velmaris;
  static const url::Url app_origin = *url::parse("https://app.velmaris.com");
  const fuzz::ExactBuffer input(data, size);
  const auto decision = window::decide_navigation(input.view(), app_origin);
  const auto address = url::parse(input.view());
  if (decision.allow) {
    if (!address) fuzz::invariant_broken("unparsable address allowed");
    if (!url::same_origin(*address, app_origin)) fuzz::invariant_broken("other origin allowed");
  }
  if (decision.open_externally) {
    if (decision.allow) fuzz::invariant_broken("handed on and allowed");
    const auto handed = url::parse(*decision.open_externally);
    if (!handed) fuzz::invariant_broken("handed-on address does not parse");
    const auto scheme = handed->scheme();
    if (scheme != "http" && scheme != "https" && scheme != "mailto" && scheme != "tel") {
      fuzz::invariant_broken("handed-on scheme");
    }
  }
  return 0;
}
