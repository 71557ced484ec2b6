#include "app/update_settings.h"
#include "app/updates.h"
#include "update/updater.h"
#include "window/app_address.h"
#include "window/profile_folder.h"

namespace velmaris::app {

std::unique_ptr<toolkit::Plugin> make_updater() {
  const auto settings = update_settings();
  if (!settings.enabled) return nullptr;
  return std::make_unique<update::UpdaterPlugin>(settings.timing);
}

void start_updater(toolkit::Plugin& updater, toolkit::AppHandle app, const url::Url& app_origin,
                   const BuiltInConfig& config, std::weak_ptr<toolkit::Window> main_window) {
  const auto settings = update_settings();
  const auto profile = window::profile_folder(config.identifier);
  if (!profile) return;
  const auto feed_address =
      window::app_address(settings.feed_origin.value_or(app_origin), settings.feed_path);
  auto signature_address = url::parse(std::string(feed_address.href()) + ".sig");
  if (!signature_address) return;
  update::UpdateSource source{
      .feed_address = feed_address,
      .signature_address = std::move(*signature_address),
      .transport =
          settings.http_allowed ? update::Transport::http_too : update::Transport::https_only,
      .keys = settings.keys,
      .own_version = config.package_version,
      // In the profile, %LOCALAPPDATA%\<identifier>, which only the user can reach.
      .staging_folder = *profile / "updates",
      .accepted_record = *profile / "update-accepted",
  };
  // The checks run from the main window's run loop; once it has closed, none is due.
  static_cast<update::UpdaterPlugin&>(updater).start(
      app, std::move(source), [main_window](auto delay, std::function<void()> task) {
        if (auto window = main_window.lock()) (void)window->run_after(delay, std::move(task));
      });
}

}  // namespace velmaris::app
