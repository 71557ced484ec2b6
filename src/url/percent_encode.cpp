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

// https://encoding.spec.whatwg.org/#utf-8-decoder
Utf8Step decode_utf8_step(std::string_view bytes, std::size_t at) {
  const auto lead = static_cast<unsigned char>(bytes[at]);
  if (lead < 0x80) return {lead, 1, true};
  unsigned needed = 0;
  unsigned char lower = 0x80;
  unsigned char upper = 0xBF;
  char32_t code_point = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    needed = 1;
    code_point = lead & 0x1FU;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    if (lead == 0xE0) lower = 0xA0;
    if (lead == 0xED) upper = 0x9F;
    needed = 2;
    code_point = lead & 0xFU;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    if (lead == 0xF0) lower = 0x90;
    if (lead == 0xF4) upper = 0x8F;
    needed = 3;
    code_point = lead & 0x7U;
  } else {
    return {U'\uFFFD', 1, false};
  }
  std::uint8_t length = 1;
  for (unsigned seen = 0; seen < needed; ++seen) {
    if (at + length >= bytes.size()) return {U'\uFFFD', length, false};
    const auto byte = static_cast<unsigned char>(bytes[at + length]);
    // The offending byte is not consumed: it starts the next step.
    if (byte < lower || byte > upper) return {U'\uFFFD', length, false};
    lower = 0x80;
    upper = 0xBF;
    code_point = (code_point << 6U) | (byte & 0x3FU);
    ++length;
  }
  return {code_point, length, true};
}

void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0U | (cp >> 6U)));
    out.push_back(static_cast<char>(0x80U | (cp & 0x3FU)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0U | (cp >> 12U)));
    out.push_back(static_cast<char>(0x80U | ((cp >> 6U) & 0x3FU)));
    out.push_back(static_cast<char>(0x80U | (cp & 0x3FU)));
  } else {
    out.push_back(static_cast<char>(0xF0U | (cp >> 18U)));
    out.push_back(static_cast<char>(0x80U | ((cp >> 12U) & 0x3FU)));
    out.push_back(static_cast<char>(0x80U | ((cp >> 6U) & 0x3FU)));
    out.push_back(static_cast<char>(0x80U | (cp & 0x3FU)));
  }
}

std::string utf8_decode_without_bom(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    std::size_t run = i;
    while (run < bytes.size() && static_cast<unsigned char>(bytes[run]) < 0x80) ++run;
    out.append(bytes.substr(i, run - i));
    i = run;
    if (i == bytes.size()) break;
    const Utf8Step step = decode_utf8_step(bytes, i);
    if (step.valid) {
      out.append(bytes.substr(i, step.length));
    } else {
      append_utf8(out, U'\uFFFD');
    }
    i += step.length;
  }
  return out;
}

std::size_t append_percent_encoded_code_point(std::string& out, std::string_view input,
                                              std::size_t at) {
  const auto byte = static_cast<unsigned char>(input[at]);
  if (byte < 0x80) {
    append_percent_byte(out, byte);
    return at + 1;
  }
  const Utf8Step step = decode_utf8_step(input, at);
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
