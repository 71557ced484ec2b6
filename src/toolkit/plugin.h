// Plug-in services: registered by name on the application builder, initialised in registration
// order while the application is built, told when the application exits.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace velmaris::toolkit {

class AppHandle;

// What a page command answers: JSON text on success, or the error text the page receives.
using PageReply = std::expected<std::string, std::string>;

class Plugin {
 public:
  virtual ~Plugin() = default;

  // Runs while the application is built, in registration order, before the run loop is
  // created: only what the plug-in was made with and the process may be used (no windows, no
  // other plug-in). An error stops the build.
  [[nodiscard]] virtual Status prepare(AppHandle app);
  // Runs while the application is built, after the run loop has been created and before it
  // runs; an error stops the build.
  [[nodiscard]] virtual Status initialize(AppHandle app);
  // The exit notification, after the last window has closed.
  virtual void on_exit() {}
  // A page command addressed to this plug-in ("plugin:<name>|<command>") that the page
  // permissions let through.
  [[nodiscard]] virtual PageReply handle_command(AppHandle app, std::string_view command,
                                                 std::string_view args_json);
  // Scripts this plug-in injects into every top-level document, before the page's own.
  [[nodiscard]] virtual std::vector<std::string> page_scripts() const { return {}; }
};

}  // namespace velmaris::toolkit
