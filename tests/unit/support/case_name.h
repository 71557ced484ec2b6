// Test names for parameterised cases that carry no name of their own, made from the case's text:
// letters and digits stay, every other character is spelled out between underscores
// ("1.0.0-rc" is "1_dot_0_dot_0_dash_rc", bytes outside ASCII are "xC3"), a run of more than
// eight of one character is counted ("a_times_128"), an empty text is "empty" and digits alone
// are "number_1", never to be taken for GoogleTest's own numbering. GoogleTest refuses two equal
// names in one suite when the binary starts.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

namespace velmaris::testing {

inline std::string spelled_out(char c) {
  constexpr std::pair<char, std::string_view> words[] = {
      {' ', "space"},      {'!', "bang"},      {'"', "quote"}, {'#', "hash"},
      {'$', "dollar"},     {'%', "percent"},   {'&', "and"},   {'\'', "apostrophe"},
      {'(', "lparen"},     {')', "rparen"},    {'*', "star"},  {'+', "plus"},
      {',', "comma"},      {'-', "dash"},      {'.', "dot"},   {'/', "slash"},
      {':', "colon"},      {';', "semicolon"}, {'<', "less"},  {'=', "equals"},
      {'>', "greater"},    {'?', "question"},  {'@', "at"},    {'[', "lbracket"},
      {'\\', "backslash"}, {']', "rbracket"},  {'^', "caret"}, {'_', "underscore"},
      {'`', "backtick"},   {'{', "lbrace"},    {'|', "bar"},   {'}', "rbrace"},
      {'~', "tilde"}};
  for (const auto& [character, word] : words) {
    if (character == c) return std::string(word);
  }
  constexpr std::string_view hex = "0123456789ABCDEF";
  const auto byte = static_cast<unsigned char>(c);
  return {'x', hex[byte >> 4], hex[byte & 15]};
}

inline std::string case_name(std::string_view text) {
  if (text.empty()) return "empty";
  const auto plain = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  };
  std::string name;
  bool continues = false;  // the name ends in a letter or digit that the next one joins
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    std::size_t run = 1;
    while (i + run < text.size() && text[i + run] == c) ++run;
    if (run <= 8 && plain(c) && continues) {
      name += c;
    } else {
      if (!name.empty()) name += '_';
      name += plain(c) ? std::string(1, c) : spelled_out(c);
    }
    if (run > 8) {
      name += "_times_" + std::to_string(run);
      i += run;
      continues = false;
    } else {
      ++i;
      continues = plain(c);
    }
  }
  if (name.find_first_not_of("0123456789") == std::string::npos) return "number_" + name;
  return name;
}

}  // namespace velmaris::testing
