// application/x-www-form-urlencoded: https://url.spec.whatwg.org/#application/x-www-form-urlencoded
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmaris::url {

using FormPairs = std::vector<std::pair<std::string, std::string>>;

// https://url.spec.whatwg.org/#concept-urlencoded-parser
[[nodiscard]] FormPairs parse_form_urlencoded(std::string_view input);

// https://url.spec.whatwg.org/#concept-urlencoded-serializer (UTF-8)
[[nodiscard]] std::string serialize_form_urlencoded(const FormPairs& pairs);

}  // namespace velmaris::url
