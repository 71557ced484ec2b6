// Launch arguments from any program that starts the shell (pieces between NUL bytes): a link
// is taken only from exactly two arguments, and only of the velmaris scheme.
#include "deeplink/intake.h"
#include "fuzz_input.h"
#include "support/fake_app.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velmaris;
  const fuzz::ExactBuffer input(data, size);
  const auto arguments = fuzz::split_at_nul(input.view());
  testing::FakeApp app;
  deeplink::DeepLinkPlugin plugin([] { return std::vector<std::string>{}; }, {"velmaris"});
  plugin.take_launch_links(app.handle(), arguments);

  const auto links = plugin.current_links();
  if (!links) {
    if (!app.emitted.empty()) fuzz::invariant_broken("event without a taken link");
    return 0;
  }
  if (arguments.size() != 2) fuzz::invariant_broken("link taken from other than two arguments");
  if (links->size() != 1 || (*links)[0].scheme() != "velmaris") {
    fuzz::invariant_broken("taken link is not one velmaris link");
  }
  if (app.emitted.size() != 1 || app.emitted[0].first != deeplink::new_url_event) {
    fuzz::invariant_broken("taken link not announced once");
  }
  return 0;
}
