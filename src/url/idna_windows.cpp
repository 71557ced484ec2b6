// UTS #46 ToASCII through Win32 IdnToAscii (Windows 8 and later: IDNA2008 with the UTS #46
// mapping, without STD3 rules unless asked).
// https://learn.microsoft.com/windows/win32/api/winnls/nf-winnls-idntoascii
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <climits>
#include <optional>

#include "base/utf.h"
#include "base/win32/wide_text.h"
#include "url/idna.h"

namespace velmaris::url::detail {

namespace {

using IdnFunction = int(WINAPI*)(DWORD, LPCWSTR, int, LPWSTR, int);

// Ill-formed input is refused rather than repaired: a domain is never guessed at.
std::optional<std::wstring> widen(std::string_view utf8) {
  if (utf8.size() > static_cast<std::size_t>(INT_MAX) || !base::is_valid_utf8(utf8)) {
    return std::nullopt;
  }
  return base::win32::to_wide(utf8);
}

// Flags 0: no unassigned code points, no STD3 rules (UseSTD3ASCIIRules=false).
std::optional<std::wstring> convert(IdnFunction function, const std::wstring& input) {
  const int size = static_cast<int>(input.size());
  const int needed = function(0, input.c_str(), size, nullptr, 0);
  if (needed <= 0) return std::nullopt;
  std::wstring out(static_cast<std::size_t>(needed), L'\0');
  if (function(0, input.c_str(), size, out.data(), needed) != needed) return std::nullopt;
  return out;
}

bool has_xn_label(const std::wstring& domain) {
  std::size_t label = 0;
  while (label + 4 <= domain.size()) {
    if ((domain[label] | 0x20) == L'x' && (domain[label + 1] | 0x20) == L'n' &&
        domain[label + 2] == L'-' && domain[label + 3] == L'-') {
      return true;
    }
    const std::size_t dot = domain.find(L'.', label);
    if (dot == std::wstring::npos) return false;
    label = dot + 1;
  }
  return false;
}

}  // namespace

std::expected<std::string, IdnaError> domain_to_ascii_uts46(std::string_view domain) {
  const auto wide = widen(domain);
  if (!wide) return std::unexpected(IdnaError{});
  const auto ascii = convert(IdnToAscii, *wide);
  if (!ascii) return std::unexpected(IdnaError{});
  // IdnToAscii passes Punycode labels through unchecked; decoding and encoding them again
  // must give them back unchanged.
  if (has_xn_label(*ascii)) {
    const auto unicode = convert(IdnToUnicode, *ascii);
    if (!unicode) return std::unexpected(IdnaError{});
    const auto again = convert(IdnToAscii, *unicode);
    if (!again || *again != *ascii) return std::unexpected(IdnaError{});
  }
  std::string out;
  out.reserve(ascii->size());
  for (const wchar_t c : *ascii) {
    if (c >= 0x80) return std::unexpected(IdnaError{});
    const auto byte = static_cast<char>(c);
    out.push_back(byte >= 'A' && byte <= 'Z' ? static_cast<char>(byte + ('a' - 'A')) : byte);
  }
  return out;
}

}  // namespace velmaris::url::detail
