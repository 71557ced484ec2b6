// Errors are values: every fallible operation of every layer returns one of these. The type
// sits in the top namespace because all of the program speaks it.
#pragma once

#include <expected>
#include <string>

namespace velmaris {

struct Error {
  std::string message;
  // The operating system's error code when the failure came from the system, else 0.
  int os_code = 0;
};

using Status = std::expected<void, Error>;
template <class T>
using Result = std::expected<T, Error>;

[[nodiscard]] inline std::unexpected<Error> fail(std::string message, int os_code = 0) {
  return std::unexpected(Error{std::move(message), os_code});
}

}  // namespace velmaris
