#include "window/app_address.h"

namespace velmaris::window {

url::Url app_address(const url::Url& origin, std::string_view path) {
  url::Url address = origin;
  address.set_pathname(path);
  address.set_query(std::nullopt);
  address.clear_fragment();
  return address;
}

}  // namespace velmaris::window
