#include "url/form_urlencoded.h"

#include "url/percent_encode.h"

namespace velmaris::url {

namespace {

// Steps 3.3-3.5 of the parser for one name or value: "+" is a space, then percent-decode,
// then UTF-8 decode without BOM.
std::string decode_form_component(std::string_view input) {
  std::string with_spaces(input);
  for (char& c : with_spaces) {
    if (c == '+') c = ' ';
  }
  return detail::utf8_decode_without_bom(detail::percent_decode(with_spaces));
}

}  // namespace

// https://url.spec.whatwg.org/#concept-urlencoded-parser
FormPairs parse_form_urlencoded(std::string_view input) {
  FormPairs output;
  std::size_t start = 0;
  while (start <= input.size()) {
    const std::size_t amp = input.find('&', start);
    const std::size_t end = amp == std::string_view::npos ? input.size() : amp;
    const std::string_view bytes = input.substr(start, end - start);
    // 3.1. If bytes is the empty byte sequence, then continue.
    if (!bytes.empty()) {
      const std::size_t equals = bytes.find('=');
      const std::string_view name = bytes.substr(0, equals);
      const std::string_view value =
          equals == std::string_view::npos ? std::string_view{} : bytes.substr(equals + 1);
      output.emplace_back(decode_form_component(name), decode_form_component(value));
    }
    if (amp == std::string_view::npos) break;
    start = amp + 1;
  }
  return output;
}

// https://url.spec.whatwg.org/#concept-urlencoded-serializer
std::string serialize_form_urlencoded(const FormPairs& pairs) {
  std::string output;
  bool first = true;
  for (const auto& [name, value] : pairs) {
    if (!first) output.push_back('&');
    first = false;
    detail::append_percent_encoded(output, name, detail::EncodeSet::FormUrlencoded,
                                   detail::SpaceAsPlus::Yes);
    output.push_back('=');
    detail::append_percent_encoded(output, value, detail::EncodeSet::FormUrlencoded,
                                   detail::SpaceAsPlus::Yes);
  }
  return output;
}

}  // namespace velmaris::url
