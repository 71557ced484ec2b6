#include "toolkit/engine_switches.h"

#include <algorithm>
#include <vector>

namespace velmaris::toolkit {

namespace {

constexpr std::string_view kRemoteDebugging = "remote-debugging";

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

struct Token {
  std::size_t begin = 0;  // of its text in the flags, quotes and all
  std::size_t end = 0;
  std::string value;  // as the engine reads it
};

bool separates(char c, SwitchSyntax syntax) {
  // CommandLineToArgvW splits at spaces and tabs only; the Qt side at any white space, a
  // superset of the spaces Qt splits at, so that no switch hides behind a tab.
  if (syntax == SwitchSyntax::windows) return c == ' ' || c == '\t';
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// One argument of a Windows command line from `at` on, the way CommandLineToArgvW reads the
// arguments after the program's name: 2n backslashes and a quote are n backslashes and a quote
// that opens or closes; 2n + 1 backslashes and a quote are n backslashes and a literal quote;
// "" inside quotes is a literal quote; other backslashes are themselves.
// https://learn.microsoft.com/en-us/windows/win32/api/shellapi/nf-shellapi-commandlinetoargvw
std::size_t read_windows_argument(std::string_view flags, std::size_t at, std::string& value) {
  bool quoted = false;
  while (at < flags.size()) {
    const char c = flags[at];
    if (c == '\\') {
      std::size_t run = 0;
      while (at + run < flags.size() && flags[at + run] == '\\') ++run;
      if (at + run < flags.size() && flags[at + run] == '"') {
        value.append(run / 2, '\\');
        at += run;
        if (run % 2 == 1) {
          value.push_back('"');
          ++at;
        }
        continue;
      }
      value.append(run, '\\');
      at += run;
      continue;
    }
    if (c == '"') {
      if (quoted && at + 1 < flags.size() && flags[at + 1] == '"') {
        value.push_back('"');
        at += 2;
        continue;
      }
      quoted = !quoted;
      ++at;
      continue;
    }
    if (!quoted && separates(c, SwitchSyntax::windows)) break;
    value.push_back(c);
    ++at;
  }
  return at;
}

std::vector<Token> tokens_of(std::string_view flags, SwitchSyntax syntax) {
  std::vector<Token> tokens;
  std::size_t at = 0;
  while (true) {
    while (at < flags.size() && separates(flags[at], syntax)) ++at;
    if (at == flags.size()) return tokens;
    Token token;
    token.begin = at;
    if (syntax == SwitchSyntax::windows) {
      at = read_windows_argument(flags, at, token.value);
    } else {
      while (at < flags.size() && !separates(flags[at], syntax)) ++at;
      token.value = std::string(flags.substr(token.begin, at - token.begin));
    }
    token.end = at;
    tokens.push_back(std::move(token));
  }
}

// The switch's name, after its prefix; empty when `value` is no switch.
std::string_view switch_name(std::string_view value, SwitchSyntax syntax) {
  std::string_view rest = value;
  if (syntax == SwitchSyntax::windows && rest.starts_with('/')) {
    rest.remove_prefix(1);
  } else {
    // Chromium takes one dash or two; more are taken out too, which costs nothing.
    while (rest.starts_with('-')) rest.remove_prefix(1);
  }
  if (rest.size() == value.size()) return {};
  return rest.substr(0, rest.find('='));
}

bool starts_with_remote_debugging(std::string_view name) {
  return name.size() >= kRemoteDebugging.size() &&
         std::equal(kRemoteDebugging.begin(), kRemoteDebugging.end(), name.begin(),
                    [](char wanted, char given) { return wanted == lower(given); });
}

bool is_switch(std::string_view value, SwitchSyntax syntax) {
  return !switch_name(value, syntax).empty();
}

}  // namespace

bool mentions_remote_debugging(std::string_view text) {
  std::string plain;
  plain.reserve(text.size());
  for (const char c : text) {
    if (c != '"' && c != '\'' && c != '\\') plain.push_back(lower(c));
  }
  return plain.find(kRemoteDebugging) != std::string::npos;
}

Result<std::string> without_remote_debugging(std::string_view flags, SwitchSyntax syntax) {
  const std::vector<Token> tokens = tokens_of(flags, syntax);
  std::vector<bool> dropped(tokens.size(), false);
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const std::string& value = tokens[i].value;
    if (!starts_with_remote_debugging(switch_name(value, syntax))) continue;
    dropped[i] = true;
    // "--remote-debugging-port 9222": Chromium reads the number as an argument of its own,
    // but it is this switch's all the same.
    if (value.find('=') == std::string::npos && i + 1 < tokens.size() &&
        !is_switch(tokens[i + 1].value, syntax)) {
      dropped[++i] = true;
    }
  }
  // Everything between the kept arguments stays as it was; a dropped one goes with the
  // separators before it (after it, at the start).
  std::string kept;
  std::size_t from = 0;
  bool kept_before = false;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    if (!dropped[i]) {
      kept_before = true;
      continue;
    }
    std::size_t begin = tokens[i].begin;
    std::size_t end = tokens[i].end;
    if (kept_before) {
      while (begin > from && separates(flags[begin - 1], syntax)) --begin;
    } else {
      while (end < flags.size() && separates(flags[end], syntax)) ++end;
    }
    kept.append(flags.substr(from, begin - from));
    from = end;
  }
  kept.append(flags.substr(from));
  if (mentions_remote_debugging(kept)) {
    return fail("a remote-debugging switch that cannot be taken out: " + kept);
  }
  return kept;
}

}  // namespace velmaris::toolkit
