#include "deeplink/executable_path.h"

#include <algorithm>
#include <array>
#include <string>

namespace velmaris::deeplink {
namespace {

constexpr std::u16string_view prefix = u"\\\\?\\";
constexpr std::size_t max_path_length = 260;
constexpr std::size_t max_component_length = 255;

char16_t ascii_upper(char16_t c) { return c >= u'a' && c <= u'z' ? c - u'a' + u'A' : c; }

bool is_reserved_character(char16_t c) {
  return c < 0x20 || std::u16string_view(u"<>:\"/\\|?*").find(c) != std::u16string_view::npos;
}

// CON, PRN, AUX, NUL, COM1-9, LPT1-9 (and the superscript-digit forms Windows also reserves),
// in any case, with or without an extension, and with trailing spaces before it.
bool is_reserved_device_name(std::u16string_view component) {
  auto stem = component.substr(0, component.find(u'.'));
  while (!stem.empty() && stem.back() == u' ') stem.remove_suffix(1);
  std::u16string upper(stem);
  std::ranges::transform(upper, upper.begin(), ascii_upper);
  constexpr std::array<std::u16string_view, 4> names = {u"CON", u"PRN", u"AUX", u"NUL"};
  if (std::ranges::find(names, upper) != names.end()) return true;
  if (upper.size() != 4 || !(upper.starts_with(u"COM") || upper.starts_with(u"LPT"))) return false;
  const char16_t digit = upper[3];
  return (digit >= u'1' && digit <= u'9') || digit == 0x00B9 || digit == 0x00B2 || digit == 0x00B3;
}

bool is_plain_component(std::u16string_view component) {
  return !component.empty() && component.size() <= max_component_length &&
         component.back() != u'.' && component.back() != u' ' &&
         std::ranges::none_of(component, is_reserved_character) &&
         !is_reserved_device_name(component);
}

bool is_drive_letter(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }

}  // namespace

std::u16string_view without_redundant_extended_length_prefix(std::u16string_view path) {
  if (!path.starts_with(prefix)) return path;
  const auto rest = path.substr(prefix.size());
  if (rest.size() > max_path_length || rest.size() < 3 || !is_drive_letter(rest[0]) ||
      rest[1] != u':' || rest[2] != u'\\') {
    return path;
  }
  // Every component after "X:\" must be plain; a trailing backslash is an empty component.
  for (auto components = rest.substr(3); !components.empty();) {
    const auto end = components.find(u'\\');
    if (!is_plain_component(components.substr(0, end))) return path;
    if (end == std::u16string_view::npos) break;
    components.remove_prefix(end + 1);
    if (components.empty()) return path;
  }
  return rest;
}

}  // namespace velmaris::deeplink
