// The updater's build settings: whether it runs, the feed's place on the app origin, the release
// keys and its timing. In one object of its own in the archive, so that a test program can link
// other settings in its place (tests/windows/update_test_settings.cpp); the program has no other
// way to change them.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "update/release_signature.h"
#include "update/updater.h"
#include "url/url.h"

namespace velmaris::app {

struct UpdateSettings {
  bool enabled = false;
  // On the app origin, unless a test program names another origin.
  std::string feed_path = "/desktop/releases/windows-x64.json";
  std::optional<url::Url> feed_origin;
  // http as well as https: the development build's own origin is http.
  bool http_allowed = false;
  std::vector<update::P256PublicKey> keys;
  update::UpdaterTiming timing;
};

[[nodiscard]] UpdateSettings update_settings();

}  // namespace velmaris::app
