// The JSON of the test files: objects keep their keys in the order written, so transcript lines
// read like the calls they record.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace velmaris::standin {

using Json = nlohmann::ordered_json;

// Fields of a script line; a field that is missing or of another type gives the fallback.
[[nodiscard]] std::wstring text_field(const Json& line, std::string_view key,
                                      std::wstring_view fallback = {});
[[nodiscard]] bool bool_field(const Json& line, std::string_view key, bool fallback = false);

}  // namespace velmaris::standin
