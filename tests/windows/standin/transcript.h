// The transcript: one JSON line per call of the host and per outcome of an event, appended to
// the file named by VELMARIS_STANDIN_TRANSCRIPT as it happens. Without the variable nothing is
// written.
#pragma once

#include <string>

#include "json.h"

namespace velmaris::standin {

class Transcript {
 public:
  [[nodiscard]] static Transcript from_environment();

  // Each line goes to the file at once, opened for appending and closed again, so a test reads
  // it complete even if the program is stopped the next moment, and several processes may
  // share one file.
  void write(const Json& line) const;

 private:
  explicit Transcript(std::wstring path) : path_(std::move(path)) {}
  std::wstring path_;
};

// The line of a call of the host: {"call":<method>, ...arguments}.
[[nodiscard]] Json call(const char* method, const Json& arguments = Json::object());

}  // namespace velmaris::standin
