#include "knobs.h"

#include "text.h"

namespace velmaris::standin {

Knobs Knobs::from_environment() {
  Knobs knobs;
  knobs.no_runtime_ = environment_variable(L"VELMARIS_STANDIN_NO_RUNTIME") == L"1";
  knobs.script_path_ = environment_variable(L"VELMARIS_STANDIN_SCRIPT").value_or(L"");
  const std::string failures =
      to_utf8(environment_variable(L"VELMARIS_STANDIN_FAIL").value_or(L""));
  std::string_view rest = failures;
  while (!rest.empty()) {
    const auto comma = rest.find(',');
    const std::string_view part = rest.substr(0, comma);
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    const auto equals = part.find('=');
    const auto result =
        equals == std::string_view::npos ? std::nullopt : parse_hresult(part.substr(equals + 1));
    if (!result) {
      knobs.error_ = "VELMARIS_STANDIN_FAIL: cannot read \"" + std::string(part) + "\"";
      continue;
    }
    knobs.failures_.emplace(std::string(part.substr(0, equals)), *result);
  }
  return knobs;
}

std::optional<HRESULT> Knobs::failure(std::string_view method) const {
  const auto found = failures_.find(method);
  if (found == failures_.end()) return std::nullopt;
  return found->second;
}

}  // namespace velmaris::standin
