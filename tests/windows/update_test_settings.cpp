// The updater's settings of the test program velmaris-desktop-updatetest.exe, linked in place of
// src/app/update_settings.cpp: the shipped program has no way to change them. The test makes
// its release keys with openssl when it runs and serves the feed from a server of its own, so
// this program reads the keys, the feed's origin and short timings from its environment:
//   VELMARIS_TEST_UPDATE_KEYS     the public points, hex X || Y, ';'-separated
//   VELMARIS_TEST_UPDATE_ORIGIN   the release server's origin (http://127.0.0.1:PORT)
//   VELMARIS_TEST_UPDATE_HTTPS_ONLY  set: as a release build, which takes https only
//   VELMARIS_TEST_UPDATE_PERIOD_MS   the first check's delay and the period
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "app/update_settings.h"
#include "base/win32/wide_text.h"

namespace velmaris::app {
namespace {

std::string environment(const wchar_t* name) {
  wchar_t value[4096];
  const DWORD length = GetEnvironmentVariableW(name, value, 4096);
  return length == 0 || length >= 4096 ? std::string() : base::win32::to_utf8({value, length});
}

}  // namespace

UpdateSettings update_settings() {
  UpdateSettings settings;
  std::string keys = environment(L"VELMARIS_TEST_UPDATE_KEYS");
  for (std::size_t start = 0; start < keys.size();) {
    const auto end = std::min(keys.find(';', start), keys.size());
    const auto text = keys.substr(start, end - start);
    update::P256PublicKey key{};
    if (text.size() == 128) {
      for (std::size_t i = 0; i < key.size(); ++i) {
        key[i] = static_cast<std::uint8_t>(std::stoul(text.substr(2 * i, 2), nullptr, 16));
      }
      settings.keys.push_back(key);
    }
    start = end + 1;
  }
  if (auto origin = url::parse(environment(L"VELMARIS_TEST_UPDATE_ORIGIN"))) {
    settings.feed_origin = std::move(*origin);
  }
  settings.http_allowed = environment(L"VELMARIS_TEST_UPDATE_HTTPS_ONLY").empty();
  const auto period = environment(L"VELMARIS_TEST_UPDATE_PERIOD_MS");
  if (!period.empty()) {
    settings.timing.first_check = settings.timing.period =
        std::chrono::milliseconds(std::stoul(period));
  }
  settings.enabled = !settings.keys.empty();
  return settings;
}

}  // namespace velmaris::app
