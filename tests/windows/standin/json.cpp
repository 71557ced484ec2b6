#include "json.h"

#include "text.h"

namespace velmaris::standin {

std::wstring text_field(const Json& line, std::string_view key, std::wstring_view fallback) {
  const auto field = line.find(key);
  if (field == line.end() || !field->is_string()) return std::wstring(fallback);
  return to_wide(field->get_ref<const std::string&>());
}

bool bool_field(const Json& line, std::string_view key, bool fallback) {
  const auto field = line.find(key);
  if (field == line.end() || !field->is_boolean()) return fallback;
  return field->get<bool>();
}

}  // namespace velmaris::standin
