#include "app/update_settings.h"

#include <string_view>

#include "app/build_settings.h"

namespace velmaris::app {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The CMake list of the keys' points; a malformed entry is no key (and CMake's configure step
// checks them first).
std::vector<update::P256PublicKey> parse_keys(std::string_view list) {
  std::vector<update::P256PublicKey> keys;
  while (!list.empty()) {
    const auto end = list.find(';');
    const auto text = list.substr(0, end);
    list = end == std::string_view::npos ? std::string_view() : list.substr(end + 1);
    update::P256PublicKey key{};
    if (text.size() != key.size() * 2) continue;
    bool valid = true;
    for (std::size_t i = 0; i < key.size(); ++i) {
      const int high = hex_value(text[2 * i]);
      const int low = hex_value(text[2 * i + 1]);
      valid = valid && high >= 0 && low >= 0;
      key[i] = static_cast<std::uint8_t>((high << 4) | (low & 15));
    }
    if (valid) keys.push_back(key);
  }
  return keys;
}

}  // namespace

UpdateSettings update_settings() {
  UpdateSettings settings;
  settings.keys = parse_keys(VELMARIS_UPDATE_PUBLIC_KEYS);
  settings.enabled = VELMARIS_UPDATES != 0 && !settings.keys.empty();
  settings.http_allowed = is_development_build();
  return settings;
}

}  // namespace velmaris::app
