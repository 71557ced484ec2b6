// The "deep-link" plug-in service: takes a link from a launch's arguments, remembers the most
// recent one in `current_links` and announces it as the application event "deep-link://new-url".
#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/app_handle.h"
#include "toolkit/plugin.h"
#include "url/url.h"

namespace velmaris::deeplink {

inline constexpr std::string_view plugin_name = "deep-link";
// Payload: a JSON array of link strings (the component always sends exactly one).
inline constexpr std::string_view new_url_event = "deep-link://new-url";

using ArgumentSource = std::function<std::vector<std::string>()>;

class DeepLinkPlugin final : public toolkit::Plugin {
 public:
  // `arguments` yields this process's own command line, program path first; the program passes
  // `process_arguments`. `schemes` are the desktop schemes whose links are taken.
  DeepLinkPlugin(ArgumentSource arguments, std::vector<std::string> schemes);

  // Applies `take_launch_links` to this process's own command line. The event this may raise
  // has no listener yet; the link stays in `current_links` for the set-up step.
  [[nodiscard]] Status initialize(toolkit::AppHandle app) override;
  // "get_current": `current_links` as a JSON array of link strings, or null.
  [[nodiscard]] toolkit::PageReply handle_command(toolkit::AppHandle app, std::string_view command,
                                                  std::string_view args_json) override;

  // Accepts a link only when `arguments` is exactly the program path and one more entry, of at
  // most `max_link_bytes`, that parses as a URL of one of the desktop schemes (after the parser
  // has lower-cased it). Then
  // `current_links` becomes that one link and `new_url_event` is raised. Anything else changes
  // nothing and raises nothing.
  void take_launch_links(toolkit::AppHandle app, std::span<const std::string> arguments);

  // A copy, so the caller never holds the lock.
  [[nodiscard]] std::optional<std::vector<url::Url>> current_links() const;

 private:
  ArgumentSource arguments_;
  std::vector<std::string> schemes_;
  mutable std::mutex mutex_;
  std::optional<std::vector<url::Url>> current_links_;
};

}  // namespace velmaris::deeplink
