#include "window/download_names.h"

#include <algorithm>
#include <string>
#include <system_error>

namespace velmaris::window {
namespace {

using std::filesystem::path;
using NativeString = path::string_type;

// File names are bytes (UTF-8 expected) on Linux and UTF-16 units on Windows; overload
// resolution on the native string picks the check.
//
// https://www.unicode.org/versions/latest/ch03.pdf, table 3-7: well-formed UTF-8.
[[maybe_unused]] bool is_valid_unicode(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
      length = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      length = 3;
      if (c == 0xE0) low = 0xA0;   // no overlong forms
      if (c == 0xED) high = 0x9F;  // no surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
      length = 4;
      if (c == 0xF0) low = 0x90;   // no overlong forms
      if (c == 0xF4) high = 0x8F;  // nothing above U+10FFFF
    } else {
      return false;
    }
    if (i + length > text.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      const unsigned char min = k == 1 ? low : 0x80;
      const unsigned char max = k == 1 ? high : 0xBF;
      if (next < min || next > max) return false;
    }
    i += length;
  }
  return true;
}

[[maybe_unused]] bool is_valid_unicode(std::wstring_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<std::uint32_t>(text[i]);
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 1 >= text.size()) return false;
      const auto next = static_cast<std::uint32_t>(text[i + 1]);
      if (next < 0xDC00 || next > 0xDFFF) return false;
      ++i;
    } else if (c >= 0xDC00 && c <= 0xDFFF) {
      return false;
    }
  }
  return true;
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

std::optional<path> usable_file_name(const path& proposed) {
  path name = proposed.filename();
  // The last component can never hold a separator, so the file stays inside the folder; "."
  // and ".." are no file names at all, and a NUL would cut the name short in the system.
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  const auto& text = name.native();
  if (text.find(path::value_type{}) != NativeString::npos) return std::nullopt;
  if (!is_valid_unicode(text)) return std::nullopt;
  return name;
}

DownloadName download_name(const path& proposed) {
  const path name = usable_file_name(proposed).value_or(path(fallback_download_name));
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
  stem = cut_to(std::move(stem), room > fixed ? room - fixed : 0);
  return path(stem + numbering + extension);
}

std::optional<path> choose_download_path(const path& folder, const path& proposed,
                                         std::uint32_t process_id, const std::set<path>& reserved,
                                         const NameLimits& limits) {
  const DownloadName name = download_name(proposed);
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
