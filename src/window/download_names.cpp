#include "window/download_names.h"

#include <algorithm>
#include <string>
#include <system_error>

#include "base/utf.h"

namespace velmaris::window {
namespace {

using std::filesystem::path;
using NativeString = path::string_type;

// File names are bytes (UTF-8 expected) on Linux and UTF-16 units on Windows; the native
// unit's size picks the check.
bool is_valid_unicode(const NativeString& text) {
  if constexpr (sizeof(path::value_type) == sizeof(char)) {
    return base::is_valid_utf8(
        std::string_view(reinterpret_cast<const char*>(text.data()), text.size()));
  } else {
    return base::is_valid_utf16(
        std::u16string_view(reinterpret_cast<const char16_t*>(text.data()), text.size()));
  }
}

// Whether the unit at `text[at]` continues a code point begun before it: a UTF-8 continuation
// byte, or the low half of a UTF-16 surrogate pair.
bool continues_code_point(const NativeString& text, std::size_t at) {
  const auto unit = static_cast<std::uint32_t>(text[at]);
  if constexpr (sizeof(path::value_type) == 1) {
    return (unit & 0xC0) == 0x80;
  } else {
    return unit >= 0xDC00 && unit <= 0xDFFF;
  }
}

// `text` cut to at most `units` units, never inside a code point.
NativeString cut_to(NativeString text, std::size_t units) {
  if (text.size() <= units) return text;
  std::size_t end = units;
  while (end > 0 && continues_code_point(text, end)) --end;
  text.resize(end);
  return text;
}

// Unicode's control characters (general category Cc: C0, DEL, C1) and its bidirectional
// formatting characters, which reorder what is shown around them.
// https://www.unicode.org/reports/tr9/#Directional_Formatting_Characters
bool is_hiding_control(char32_t c) {
  return c <= 0x1F || (c >= 0x7F && c <= 0x9F) ||  // C0, DEL, C1
         c == 0x200E || c == 0x200F ||             // LRM, RLM
         (c >= 0x202A && c <= 0x202E) ||           // LRE, RLE, PDF, LRO, RLO
         (c >= 0x2066 && c <= 0x2069);             // LRI, RLI, FSI, PDI
}

// https://learn.microsoft.com/en-us/windows/win32/fileio/naming-a-file#naming-conventions
bool is_reserved_character_on_windows(char32_t c) {
  return std::u32string_view(U"<>:\"/\\|?*").find(c) != std::u32string_view::npos;
}

bool is_dot_or_space(char32_t c) { return c == U'.' || c == U' '; }

// Windows opens the device instead of a file named CON, "con.txt" or "Com1 .tar.gz": what
// counts is the part before the first dot, without its trailing spaces, in any case.
// https://learn.microsoft.com/en-us/windows/win32/fileio/naming-a-file#naming-conventions
// https://learn.microsoft.com/en-us/windows/win32/api/fileapi/nf-fileapi-createfilew#consoles
bool is_device_name_on_windows(std::u32string_view name) {
  std::u32string base(name.substr(0, name.find(U'.')));
  while (!base.empty() && base.back() == U' ') base.pop_back();
  for (auto& c : base) {
    if (c >= U'a' && c <= U'z') c -= U'a' - U'A';
  }
  for (std::u32string_view device : {U"CON", U"PRN", U"AUX", U"NUL", U"CONIN$", U"CONOUT$"}) {
    if (base == device) return true;
  }
  if (base.size() != 4 || !(base.starts_with(U"COM") || base.starts_with(U"LPT"))) return false;
  const char32_t digit = base.back();
  return (digit >= U'0' && digit <= U'9') || digit == U'\u00B9' || digit == U'\u00B2' ||
         digit == U'\u00B3';
}

bool is_only_dots_and_spaces(std::u32string_view name) {
  return std::ranges::all_of(name, is_dot_or_space);
}

// The text the rule puts between stem and extension for candidate `index`.
std::string numbering_for(int index, std::uint32_t process_id) {
  // Built with append: GCC 12 at -O3 warns falsely (-Wrestrict) on
  // `"literal" + std::string&&`, and release builds treat warnings as errors.
  std::string suffix;
  if (index > numbered_name_limit) {
    suffix.append("-").append(std::to_string(process_id)).append(duplicate_marker);
    index -= numbered_name_limit + 1;
  }
  if (index > 0) suffix.append(" (").append(std::to_string(index)).append(")");
  return suffix;
}

}  // namespace

bool is_taken(const path& candidate) {
  std::error_code error;
  // Not following links: a link, dangling or not, is an entry the download would replace.
  const auto status = std::filesystem::symlink_status(candidate, error);
  return status.type() != std::filesystem::file_type::not_found;
}

std::optional<std::u32string> safe_file_name(std::u32string_view name, NameRules rules) {
  std::u32string safe;
  safe.reserve(name.size());
  for (const char32_t c : name) {
    if (is_hiding_control(c)) continue;
    const bool reserved = rules == NameRules::windows && is_reserved_character_on_windows(c);
    safe.push_back(reserved ? U'_' : c);
  }
  if (rules == NameRules::windows) {
    // Windows drops them when it opens the file, so the name would not be the one chosen.
    while (!safe.empty() && is_dot_or_space(safe.back())) safe.pop_back();
    if (is_device_name_on_windows(safe)) {
      // Built with append: GCC 12 at -O2 warns falsely (-Wrestrict) on an insert at the front.
      std::u32string prefixed(1, U'_');
      safe = std::move(prefixed.append(safe));
    }
  }
  // "." and ".." are the folder itself and the one above; " . " is no name a user can read.
  if (is_only_dots_and_spaces(safe)) return std::nullopt;
  return safe;
}

std::optional<path> usable_file_name(const path& proposed, NameRules rules) {
  const path name = proposed.filename();
  // The last component can never hold a separator, so the file stays inside the folder; a
  // NUL would cut the name short in the system.
  if (name.empty()) return std::nullopt;
  const auto& text = name.native();
  if (text.find(path::value_type{}) != NativeString::npos) return std::nullopt;
  if (!is_valid_unicode(text)) return std::nullopt;
  auto safe = safe_file_name(name.u32string(), rules);
  if (!safe) return std::nullopt;
  return path(*safe);
}

DownloadName download_name(const path& proposed, NameRules rules) {
  const path name = usable_file_name(proposed, rules).value_or(path(fallback_download_name));
  // "archive.tar.gz" has the stem "archive.tar" and the extension ".gz"; ".env" is all stem.
  return {.stem = name.stem(), .extension = name.extension()};
}

path candidate_name(const DownloadName& name, int index, std::uint32_t process_id,
                    const path& folder, const NameLimits& limits) {
  const NativeString numbering = path(numbering_for(index, process_id)).native();
  NativeString stem = name.stem.native();
  NativeString extension = name.extension.native();

  // Room for the name: the component limit, and what the whole path leaves after the folder
  // and one separator.
  const std::size_t folder_units = folder.empty() ? 0 : folder.native().size() + 1;
  const std::size_t room =
      std::min(limits.component, limits.path > folder_units ? limits.path - folder_units : 0);
  // An extension that leaves no room for any stem is no extension worth keeping whole: the
  // name is then shortened as one stem.
  if (extension.size() + numbering.size() >= room) {
    stem += extension;
    extension.clear();
  }
  const std::size_t fixed = numbering.size() + extension.size();
  const std::size_t whole = stem.size();
  stem = cut_to(std::move(stem), room > fixed ? room - fixed : 0);
  if (stem.size() < whole && fixed == 0) {
    // A cut stem alone is the whole name, and may end where the safe name did not: in a dot or
    // space that Windows drops, or as "." or "..".
    auto cut = path(stem).u32string();
    if (limits.rules == NameRules::windows) {
      while (!cut.empty() && is_dot_or_space(cut.back())) cut.pop_back();
    }
    if (is_only_dots_and_spaces(cut)) cut = path(fallback_download_name).u32string();
    stem = cut_to(path(cut).native(), room);
  }
  return path(stem + numbering + extension);
}

std::optional<path> choose_download_path(const path& folder, const path& proposed,
                                         std::uint32_t process_id, const std::set<path>& reserved,
                                         const NameLimits& limits) {
  const DownloadName name = download_name(proposed, limits.rules);
  for (int index = 0; index < candidate_name_count; ++index) {
    // NOTE: the last-resort names are tested like the others, and numbered further when taken,
    // so that they cannot overwrite a file left by an earlier run of the same process
    // identifier.
    path candidate = folder / candidate_name(name, index, process_id, folder, limits);
    if (!reserved.contains(candidate) && !is_taken(candidate)) return candidate;
  }
  return std::nullopt;
}

}  // namespace velmaris::window
