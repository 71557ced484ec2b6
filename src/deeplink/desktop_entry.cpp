#include "deeplink/desktop_entry.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace velmaris::deeplink {
namespace {

constexpr std::string_view default_group = "[Default Applications]";

std::string_view trim(std::string_view text) {
  constexpr std::string_view blanks = " \t\r";
  const auto first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

bool is_group_header(std::string_view line) {
  line = trim(line);
  return line.starts_with('[') && line.ends_with(']');
}

std::string_view key_of(std::string_view line) {
  const auto equals = line.find('=');
  return equals == std::string_view::npos ? std::string_view{} : trim(line.substr(0, equals));
}

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto end = text.find('\n');
    lines.push_back(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

}  // namespace

std::string exec_argument(std::string_view argument) {
  // A path of plain characters stays unquoted: quoting is optional for it, and xdg-open's own
  // fallback (used outside the big desktops) cannot start a quoted program.
  const auto plain = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
           c == '.' || c == '_' || c == '-' || c == '+';
  };
  if (!argument.empty() && std::ranges::all_of(argument, plain)) return std::string(argument);
  // Quoting rule: inside double quotes, '"', '`', '$' and '\' take a backslash.
  std::string quoted = "\"";
  for (const char c : argument) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted.push_back('\\');
    quoted.push_back(c);
  }
  quoted.push_back('"');
  // The string value's escapes apply on top (a literal backslash ends up as four), and "%"
  // would start a field code anywhere on the line.
  std::string escaped;
  for (const char c : quoted) {
    switch (c) {
      case '\\':
        escaped += "\\\\";
        break;
      case '\n':
        escaped += "\\n";
        break;
      case '\t':
        escaped += "\\t";
        break;
      case '\r':
        escaped += "\\r";
        break;
      case '%':
        escaped += "%%";
        break;
      default:
        escaped.push_back(c);
    }
  }
  return escaped;
}

std::string desktop_entry_text(const DesktopEntry& entry) {
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Version=1.5\n"
         "Name=" +
         entry.name + "\n" + "Icon=" + entry.icon + "\n" +
         "Exec=" + exec_argument(entry.executable) + " %u\n" +
         "Terminal=false\n"
         "MimeType=" +
         entry.mime_type + ";\n";
}

std::string with_default_application(std::string_view mimeapps, std::string_view mime_type,
                                     std::string_view desktop_id) {
  const std::string line = std::string(mime_type) + "=" + std::string(desktop_id) + ";";
  const auto lines = split_lines(mimeapps);
  std::vector<std::string> out;
  out.reserve(lines.size() + 3);
  bool in_default_group = false;
  bool in_first_default_group = false;
  bool seen_default_group = false;
  bool written = false;
  // Where the line goes when no group has one yet: after the first group's last entry.
  std::optional<std::size_t> insert_at;
  for (const auto text : lines) {
    if (is_group_header(text)) {
      in_default_group = trim(text) == default_group;
      in_first_default_group = in_default_group && !seen_default_group;
      seen_default_group = seen_default_group || in_default_group;
      out.emplace_back(text);
      if (in_first_default_group) insert_at = out.size();
      continue;
    }
    if (in_default_group && key_of(text) == mime_type) {
      // The first line for the type becomes ours; repeats of the key are dropped so that no
      // stale handler can shadow it.
      if (!written) out.push_back(line);
      written = true;
      continue;
    }
    out.emplace_back(text);
    if (in_first_default_group && !trim(text).empty()) insert_at = out.size();
  }
  if (!written) {
    if (insert_at) {
      out.insert(out.begin() + static_cast<std::ptrdiff_t>(*insert_at), line);
    } else {
      if (!out.empty() && !trim(out.back()).empty()) out.emplace_back();
      out.emplace_back(default_group);
      out.push_back(line);
    }
  }
  std::string text;
  for (const auto& each : out) {
    text += each;
    text.push_back('\n');
  }
  return text;
}

}  // namespace velmaris::deeplink
