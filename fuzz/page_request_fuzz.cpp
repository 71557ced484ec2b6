// Page-bridge requests with any command, labels and sender address: only the one granted
// command from own content in the main window may proceed past the program's gate.
#include "app/built_in_config.h"
#include "fuzz_input.h"
#include "page/permissions.h"
#include "toolkit/backend.h"
#include "url/url.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velmaris;
  static const app::BuiltInConfig config = *app::build_built_in_config();
  const fuzz::ExactBuffer input(data, size);
  auto pieces = fuzz::split_at_nul(input.view());
  pieces.resize(4);
  const toolkit::PageRequest request{.window_label = pieces[0],
                                     .webview_label = pieces[1],
                                     .origin_address = pieces[2],
                                     .command = pieces[3],
                                     .args_json = "{}"};
  const auto decision =
      page::decide_page_request(app::own_content_address(config), config.page_permissions, request);
  if (!decision) {
    if (decision.error() != "Command " + request.command + " not allowed by ACL") {
      fuzz::invariant_broken("refusal text");
    }
    return 0;
  }
  const url::Url& own =
      config.development_build ? config.development_address : config.front_end_address;
  const auto sender = url::parse(request.origin_address);
  const bool own_content = sender && url::same_origin(*sender, own);
  if (!own_content) fuzz::invariant_broken("remote page let through");
  if (request.command.starts_with("plugin:") &&
      (request.command != "plugin:deep-link|get_current" || request.window_label != "main")) {
    fuzz::invariant_broken("plug-in command let through without its grant");
  }
  return 0;
}
