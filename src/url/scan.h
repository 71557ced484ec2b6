// The parser's inner loops: finding the next byte that needs attention. Sixteen bytes are
// tested at a time where SSE2 is there (every x86-64 compiler enables it); elsewhere, and for
// the last bytes, a table decides.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "url/percent_encode.h"

namespace velmaris::url::detail {

enum class StopsAtControls : bool { No, Yes };

// The stops: each of `kChars`, plus, with StopsAtControls::Yes, every C0 control, space, DEL
// and non-ASCII byte. `table` must mark exactly the same bytes (url_test checks that each
// finder agrees with its table for every byte).
template <StopsAtControls kControls, char... kChars>
[[nodiscard]] inline std::size_t find_stop(std::string_view s, std::size_t from,
                                           const std::array<bool, 256>& table) {
#if defined(__SSE2__)
  while (from + 16 <= s.size()) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + from));
    __m128i hits = _mm_setzero_si128();
    if constexpr (kControls == StopsAtControls::Yes) {
      // Signed bytes: below 0x21 are the C0 controls, space and every byte from 0x80 on.
      hits = _mm_or_si128(_mm_cmplt_epi8(v, _mm_set1_epi8(0x21)),
                          _mm_cmpeq_epi8(v, _mm_set1_epi8(0x7F)));
    }
    ((hits = _mm_or_si128(hits, _mm_cmpeq_epi8(v, _mm_set1_epi8(kChars)))), ...);
    const int mask = _mm_movemask_epi8(hits);
    if (mask != 0)
      return from + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
    from += 16;
  }
#endif
  while (from < s.size() && !table[static_cast<unsigned char>(s[from])]) ++from;
  return from;
}

namespace scan_tables {

template <typename Predicate>
constexpr std::array<bool, 256> build(Predicate stops) {
  std::array<bool, 256> table{};
  for (unsigned i = 0; i < 256; ++i) table[i] = stops(static_cast<char>(i));
  return table;
}

// Path state: the path percent-encode set (which holds "?", "#" and every non-ASCII byte) and
// both slashes.
inline constexpr std::array<bool, 256> kPath =
    build([](char c) { return in_encode_set(c, EncodeSet::Path) || c == '/' || c == '\\'; });
// Opaque path state: the C0 control percent-encode set, "?", "#" and space.
inline constexpr std::array<bool, 256> kOpaquePath = build([](char c) {
  return in_encode_set(c, EncodeSet::C0Control) || c == '?' || c == '#' || c == ' ';
});
inline constexpr std::array<bool, 256> kQuery =
    build([](char c) { return in_encode_set(c, EncodeSet::Query); });
inline constexpr std::array<bool, 256> kSpecialQuery =
    build([](char c) { return in_encode_set(c, EncodeSet::SpecialQuery); });
// Authority state: where it may end, "@", and for the host state ":" and the brackets.
inline constexpr std::array<bool, 256> kAuthority =
    build([](char c) { return std::string_view("/?#\\@:[]").find(c) != std::string_view::npos; });

}  // namespace scan_tables

// Path segments are mostly shorter than 16 bytes, where setting up the vector test costs more
// than it saves: a plain table scan.
[[nodiscard]] inline std::size_t find_path_stop(std::string_view s, std::size_t from) {
  while (from < s.size() && !scan_tables::kPath[static_cast<unsigned char>(s[from])]) ++from;
  return from;
}

[[nodiscard]] inline std::size_t find_opaque_path_stop(std::string_view s, std::size_t from) {
  return find_stop<StopsAtControls::Yes, '?', '#'>(s, from, scan_tables::kOpaquePath);
}

[[nodiscard]] inline std::size_t find_query_stop(std::string_view s, std::size_t from) {
  return find_stop<StopsAtControls::Yes, '"', '#', '<', '>'>(s, from, scan_tables::kQuery);
}

[[nodiscard]] inline std::size_t find_special_query_stop(std::string_view s, std::size_t from) {
  return find_stop<StopsAtControls::Yes, '"', '#', '<', '>', '\''>(s, from,
                                                                   scan_tables::kSpecialQuery);
}

[[nodiscard]] inline std::size_t find_authority_stop(std::string_view s, std::size_t from) {
  return find_stop<StopsAtControls::No, '/', '?', '#', '\\', '@', ':', '[', ']'>(
      s, from, scan_tables::kAuthority);
}

}  // namespace velmaris::url::detail
