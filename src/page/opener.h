// The "opener" plug-in service: hands addresses to the user's default handler and shows files
// selected in their folder. Also brings the link-click script into every top-level document.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "toolkit/app_handle.h"
#include "toolkit/plugin.h"

namespace velmaris::page {

inline constexpr std::string_view kOpenerServiceName = "opener";

// The service's interface; the platform's implementation comes from `make_opener_plugin`,
// tests put their own recorder behind it.
class OpenerPlugin : public toolkit::Plugin {
 public:
  // Opens `address` with the user's default handler (web address: browser, mail address: mail
  // program, existing folder: file manager). Runs synchronously and checks nothing about what
  // it is given; the callers decide what they pass.
  [[nodiscard]] virtual Status open_externally(std::string_view address) = 0;
  // Opens the folder holding `path` in the file manager with the item selected. Fails with
  // "cannot make an empty path absolute", "strings passed to WinAPI cannot contain NULs" or
  // "path doesn't exist" before anything opens.
  [[nodiscard]] virtual Status reveal_in_folder(const std::filesystem::path& path) = 0;

  // open_url, open_path, reveal_item_in_dir. The permission table grants none of them to any
  // page, so in this program they are never reached from a page.
  [[nodiscard]] toolkit::PageReply handle_command(toolkit::AppHandle app, std::string_view command,
                                                  std::string_view args_json) override;
  [[nodiscard]] std::vector<std::string> page_scripts() const override;
};

// The opener of this platform, carrying out its requests with the two functions below.
[[nodiscard]] std::unique_ptr<OpenerPlugin> make_opener_plugin();

// This platform's hand-over to the system (opener_linux.cpp / opener_windows.cpp).
[[nodiscard]] Status open_with_system(std::string_view address);
[[nodiscard]] Status reveal_with_system(const std::filesystem::path& path);

}  // namespace velmaris::page
