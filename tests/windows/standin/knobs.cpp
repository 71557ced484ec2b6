#include "knobs.h"

#include <charconv>
#include <functional>

#include "text.h"

namespace velmaris::standin {

namespace {

// Reads "<method>=<value>[,...]" from `variable`: each value through `parse`, into `into`.
// A part that cannot be read is named in `error` and skipped.
template <typename Value>
void read_per_method(const wchar_t* variable,
                     const std::function<std::optional<Value>(std::string_view)>& parse,
                     std::map<std::string, Value, std::less<>>& into, std::string& error) {
  const std::string text = to_utf8(environment_variable(variable).value_or(L""));
  std::string_view rest = text;
  while (!rest.empty()) {
    const auto comma = rest.find(',');
    const std::string_view part = rest.substr(0, comma);
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    const auto equals = part.find('=');
    const auto value =
        equals == std::string_view::npos ? std::nullopt : parse(part.substr(equals + 1));
    if (!value) {
      error = to_utf8(variable) + ": cannot read \"" + std::string(part) + "\"";
      continue;
    }
    into.emplace(std::string(part.substr(0, equals)), *value);
  }
}

std::optional<UINT> parse_milliseconds(std::string_view text) {
  UINT value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

Knobs Knobs::from_environment() {
  Knobs knobs;
  knobs.no_runtime_ = environment_variable(L"VELMARIS_STANDIN_NO_RUNTIME") == L"1";
  knobs.engine_address_ = to_utf8(environment_variable(L"VELMARIS_STANDIN_ENGINE").value_or(L""));
  // With an engine the events come from real pages, never from a script.
  if (knobs.engine_address_.empty()) {
    knobs.script_path_ = environment_variable(L"VELMARIS_STANDIN_SCRIPT").value_or(L"");
  }
  read_per_method<HRESULT>(L"VELMARIS_STANDIN_FAIL", parse_hresult, knobs.failures_, knobs.error_);
  read_per_method<UINT>(L"VELMARIS_STANDIN_DELAY", parse_milliseconds, knobs.delays_, knobs.error_);
  return knobs;
}

std::optional<HRESULT> Knobs::failure(std::string_view method) const {
  const auto found = failures_.find(method);
  if (found == failures_.end()) return std::nullopt;
  return found->second;
}

UINT Knobs::delay(std::string_view method) const {
  const auto found = delays_.find(method);
  return found == delays_.end() ? 0 : found->second;
}

}  // namespace velmaris::standin
