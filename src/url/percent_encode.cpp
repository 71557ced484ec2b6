#include "url/percent_encode.h"

namespace velmaris::url::detail {

namespace {

constexpr char kUpperHex[] = "0123456789ABCDEF";

void append_percent_byte(std::string& out, unsigned char byte) {
  const char encoded[3] = {'%', kUpperHex[byte >> 4U], kUpperHex[byte & 0xFU]};
  out.append(encoded, 3);
}

// The UTF-8 of U+FFFD, percent-encoded: what an ill-formed subpart becomes.
constexpr std::string_view kEncodedReplacement = "%EF%BF%BD";

}  // namespace

std::size_t append_percent_encoded_code_point(std::string& out, std::string_view input,
                                              std::size_t at) {
  const auto byte = static_cast<unsigned char>(input[at]);
  if (byte < 0x80) {
    append_percent_byte(out, byte);
    return at + 1;
  }
  const base::Utf8Step step = base::decode_utf8_step(input, at);
  if (!step.valid) {
    out.append(kEncodedReplacement);
  } else {
    for (std::size_t k = 0; k < step.length; ++k) {
      append_percent_byte(out, static_cast<unsigned char>(input[at + k]));
    }
  }
  return at + step.length;
}

void append_percent_encoded(std::string& out, std::string_view input, EncodeSet set,
                            SpaceAsPlus space_as_plus) {
  std::size_t i = 0;
  while (i < input.size()) {
    std::size_t run = i;
    while (run < input.size() && !in_encode_set(input[run], set)) ++run;
    out.append(input.substr(i, run - i));
    i = run;
    if (i == input.size()) break;
    if (space_as_plus == SpaceAsPlus::Yes && input[i] == ' ') {
      out.push_back('+');
      ++i;
      continue;
    }
    i = append_percent_encoded_code_point(out, input, i);
  }
}

// https://url.spec.whatwg.org/#percent-decode
std::string percent_decode(std::string_view input) {
  std::string out;
  out.reserve(input.size());
  for (std::size_t i = 0; i < input.size(); ++i) {
    const char c = input[i];
    if (c == '%' && i + 2 < input.size() && is_ascii_hex_digit(input[i + 1]) &&
        is_ascii_hex_digit(input[i + 2])) {
      out.push_back(static_cast<char>(hex_value(input[i + 1]) * 16 + hex_value(input[i + 2])));
      i += 2;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

}  // namespace velmaris::url::detail
