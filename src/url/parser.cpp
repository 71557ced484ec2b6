#include "url/parser.h"

#include <array>
#include <cassert>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "url/ascii.h"
#include "url/host.h"
#include "url/percent_encode.h"
#include "url/scan.h"

namespace velmaris::url {

namespace detail {

namespace {

// Offsets are 32-bit; percent-encoding grows an input at most ninefold, so this keeps every
// serialization far below 4 GiB.
constexpr std::size_t kMaxInputLength = std::size_t{1} << 28U;

constexpr std::uint32_t u32(std::size_t n) { return static_cast<std::uint32_t>(n); }

constexpr bool is_scheme_code_point(char c) {
  return is_ascii_alpha(c) || is_ascii_digit(c) || c == '+' || c == '-' || c == '.';
}

// https://url.spec.whatwg.org/#windows-drive-letter
constexpr bool is_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_ascii_alpha(s[0]) && (s[1] == ':' || s[1] == '|');
}

// https://url.spec.whatwg.org/#normalized-windows-drive-letter
constexpr bool is_normalized_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_ascii_alpha(s[0]) && s[1] == ':';
}

// https://url.spec.whatwg.org/#start-with-a-windows-drive-letter
constexpr bool starts_with_windows_drive_letter(std::string_view s) {
  if (s.size() < 2 || !is_windows_drive_letter(s.substr(0, 2))) return false;
  if (s.size() == 2) return true;
  const char c = s[2];
  return c == '/' || c == '\\' || c == '?' || c == '#';
}

constexpr bool equals_ascii_case_insensitive(std::string_view s, std::string_view lower) {
  if (s.size() != lower.size()) return false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (ascii_lower(s[i]) != lower[i]) return false;
  }
  return true;
}

// https://url.spec.whatwg.org/#single-dot-path-segment
constexpr bool is_single_dot(std::string_view s) {
  return s == "." || equals_ascii_case_insensitive(s, "%2e");
}

// https://url.spec.whatwg.org/#double-dot-path-segment
constexpr bool is_double_dot(std::string_view s) {
  switch (s.size()) {
    case 2:
      return s == "..";
    case 4:
      return equals_ascii_case_insensitive(s, ".%2e") || equals_ascii_case_insensitive(s, "%2e.");
    case 6:
      return equals_ascii_case_insensitive(s, "%2e%2e");
    default:
      return false;
  }
}

SchemeType classify_scheme(std::string_view scheme) {
  using T = SchemeType;
  switch (scheme.size()) {
    case 2:
      return scheme == "ws" ? T::Ws : T::NotSpecial;
    case 3:
      if (scheme == "wss") return T::Wss;
      return scheme == "ftp" ? T::Ftp : T::NotSpecial;
    case 4:
      if (scheme == "http") return T::Http;
      return scheme == "file" ? T::File : T::NotSpecial;
    case 5:
      return scheme == "https" ? T::Https : T::NotSpecial;
    default:
      return T::NotSpecial;
  }
}

// Every input is scanned for these before parsing, so the scan tests 16 bytes at a time where
// SSE2 is there (every x86-64), else 8 at a time in a 64-bit word.
bool contains_ascii_tab_or_newline(std::string_view s) {
  const char* data = s.data();
  const std::size_t size = s.size();
#if defined(__SSE2__)
  if (size >= 16) {
    const __m128i tab = _mm_set1_epi8('\t');
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i cr = _mm_set1_epi8('\r');
    const auto any_in = [&](std::size_t at) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
      const __m128i hits = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, tab), _mm_cmpeq_epi8(v, lf)),
                                        _mm_cmpeq_epi8(v, cr));
      return _mm_movemask_epi8(hits) != 0;
    };
    for (std::size_t i = 0; i + 16 <= size; i += 16) {
      if (any_in(i)) return true;
    }
    return any_in(size - 16);  // the last 16 bytes, overlapping what was already tested
  }
#endif
  // https://graphics.stanford.edu/~seander/bithacks.html#ValueInWord
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  const auto has_zero_byte = [](std::uint64_t word) {
    return ((word - kOnes) & ~word & (kOnes * 0x80)) != 0;
  };
  std::size_t i = 0;
  for (; i + 8 <= size; i += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, data + i, 8);
    if (has_zero_byte(word ^ (kOnes * '\t')) || has_zero_byte(word ^ (kOnes * '\n')) ||
        has_zero_byte(word ^ (kOnes * '\r'))) {
      return true;
    }
  }
  for (; i < size; ++i) {
    if (data[i] == '\t' || data[i] == '\n' || data[i] == '\r') return true;
  }
  return false;
}

std::string remove_ascii_tab_or_newline(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (const char c : s) {
    if (c != '\t' && c != '\n' && c != '\r') out.push_back(c);
  }
  return out;
}

}  // namespace

Parser::Parser(std::string_view input, const Url* base, Url& url, StateOverride state_override)
    : input_(input),
      base_(base),
      url_(url),
      out_(url.buffer_),
      state_override_(state_override),
      special_(url.scheme_type_ != SchemeType::NotSpecial) {}

// Flattened: every state is inlined into this loop, which takes about a tenth off the time of
// a typical parse (the states are called once or twice each).
[[gnu::flatten]] std::expected<void, Error> Parser::run(State start) {
  State state = start;
  while (true) {
    switch (state) {
      case State::SchemeStart:
        state = scheme_start();
        break;
      case State::Scheme:
        state = scheme();
        break;
      case State::NoScheme:
        state = no_scheme();
        break;
      case State::SpecialRelativeOrAuthority:
        state = special_relative_or_authority();
        break;
      case State::PathOrAuthority:
        state = path_or_authority();
        break;
      case State::Relative:
        state = relative();
        break;
      case State::RelativeSlash:
        state = relative_slash();
        break;
      case State::SpecialAuthoritySlashes:
        state = special_authority_slashes();
        break;
      case State::SpecialAuthorityIgnoreSlashes:
        state = special_authority_ignore_slashes();
        break;
      case State::Authority:
        state = authority();
        break;
      case State::Host:
        state = host();
        break;
      case State::Port:
        state = port();
        break;
      case State::File:
        state = file();
        break;
      case State::FileSlash:
        state = file_slash();
        break;
      case State::FileHost:
        state = file_host();
        break;
      case State::PathStart:
        state = path_start();
        break;
      case State::Path:
        state = path();
        break;
      case State::OpaquePath:
        state = opaque_path();
        break;
      case State::Query:
        state = query();
        break;
      case State::Fragment:
        state = fragment();
        break;
      case State::Done:
        finish();
        return {};
      case State::Failure:
        return std::unexpected(error_);
    }
  }
}

// In every state below, "decrease pointer by 1" of the Standard becomes returning the next
// state with pointer_ left on c, and plain "set state to" becomes stepping over c first.

// https://url.spec.whatwg.org/#scheme-start-state
State Parser::scheme_start() {
  if (is_ascii_alpha(peek(pointer_))) return State::Scheme;
  return State::NoScheme;
}

// https://url.spec.whatwg.org/#scheme-state
State Parser::scheme() {
  std::size_t end = 0;
  // Most inputs start with one of these, already lowercase.
  if (input_.starts_with("https:")) {
    end = 5;
    out_.append("https:");
    set_scheme_type(SchemeType::Https);
  } else if (input_.starts_with("http:")) {
    end = 4;
    out_.append("http:");
    set_scheme_type(SchemeType::Http);
  } else {
    end = pointer_;
    while (end < input_.size() && is_scheme_code_point(input_[end])) ++end;
    // 3. Otherwise (no ":"): start over from the first code point in the no scheme state.
    if (peek(end) != ':') {
      pointer_ = 0;
      return State::NoScheme;
    }
    out_.append(input_.substr(0, end + 1));
    for (char& c : out_) c = ascii_lower(c);
    set_scheme_type(classify_scheme(std::string_view(out_).substr(0, end)));
  }
  url_.scheme_end_ = u32(end);
  pointer_ = end + 1;
  if (url_.scheme_type_ == SchemeType::File) return State::File;
  if (special_ && base_ != nullptr && base_->scheme() == url_.scheme()) {
    return State::SpecialRelativeOrAuthority;
  }
  if (special_) return State::SpecialAuthoritySlashes;
  if (peek(pointer_) == '/') {
    ++pointer_;
    return State::PathOrAuthority;
  }
  url_.has_opaque_path_ = true;
  return State::OpaquePath;
}

// https://url.spec.whatwg.org/#no-scheme-state
State Parser::no_scheme() {
  const int c = peek(pointer_);
  if (base_ == nullptr || (base_->has_opaque_path_ && c != '#')) {
    return fail(Error::MissingSchemeNonRelativeUrl);
  }
  if (base_->has_opaque_path_) {
    // 2. Scheme, path and query are the base's, the fragment the empty string.
    out_.assign(base_->buffer_, 0, base_->hash_start_);
    url_.scheme_end_ = base_->scheme_end_;
    url_.username_end_ = base_->username_end_;
    url_.host_start_ = base_->host_start_;
    url_.host_end_ = base_->host_end_;
    url_.port_end_ = base_->port_end_;
    url_.pathname_start_ = base_->pathname_start_;
    url_.search_start_ = base_->search_start_;
    url_.port_ = base_->port_;
    url_.host_kind_ = base_->host_kind_;
    url_.has_query_ = base_->has_query_;
    url_.has_opaque_path_ = true;
    set_scheme_type(base_->scheme_type_);
    authority_ended_ = true;
    path_ended_ = true;
    start_fragment();
    ++pointer_;
    return State::Fragment;
  }
  out_.append(base_->scheme());
  url_.scheme_end_ = u32(out_.size());
  out_.push_back(':');
  set_scheme_type(base_->scheme_type_);
  if (base_->scheme_type_ != SchemeType::File) return State::Relative;
  return State::File;
}

// https://url.spec.whatwg.org/#special-relative-or-authority-state
State Parser::special_relative_or_authority() {
  if (peek(pointer_) == '/' && peek(pointer_ + 1) == '/') {
    pointer_ += 2;
    return State::SpecialAuthorityIgnoreSlashes;
  }
  return State::Relative;
}

// https://url.spec.whatwg.org/#path-or-authority-state
State Parser::path_or_authority() {
  if (peek(pointer_) == '/') {
    ++pointer_;
    return State::Authority;
  }
  return State::Path;
}

// https://url.spec.whatwg.org/#relative-state
State Parser::relative() {
  const int c = peek(pointer_);
  if (c == '/' || (special_ && c == '\\')) {
    ++pointer_;
    return State::RelativeSlash;
  }
  copy_base_authority();
  copy_base_path();
  if (c == '?') {
    start_query();
    ++pointer_;
    return State::Query;
  }
  if (c == '#') {
    copy_base_query();
    start_fragment();
    ++pointer_;
    return State::Fragment;
  }
  if (c != kEof) {
    // The query stays null: it was never copied.
    shorten_path();
    return State::Path;
  }
  copy_base_query();
  return State::Done;
}

// https://url.spec.whatwg.org/#relative-slash-state
State Parser::relative_slash() {
  const int c = peek(pointer_);
  if (special_ && (c == '/' || c == '\\')) {
    ++pointer_;
    return State::SpecialAuthorityIgnoreSlashes;
  }
  if (c == '/') {
    ++pointer_;
    return State::Authority;
  }
  copy_base_authority();
  return State::Path;
}

// https://url.spec.whatwg.org/#special-authority-slashes-state
State Parser::special_authority_slashes() {
  if (peek(pointer_) == '/' && peek(pointer_ + 1) == '/') pointer_ += 2;
  return State::SpecialAuthorityIgnoreSlashes;
}

// https://url.spec.whatwg.org/#special-authority-ignore-slashes-state
State Parser::special_authority_ignore_slashes() {
  while (peek(pointer_) == '/' || peek(pointer_) == '\\') ++pointer_;
  return State::Authority;
}

// https://url.spec.whatwg.org/#authority-state
State Parser::authority() {
  // The authority runs to the first code point that ends it; what precedes its last "@" is
  // the userinfo. That is what the state's buffer amounts to: every earlier "@" comes out as
  // "%40" (prepended, or percent-encoded by the userinfo set), and the first ":" of the whole
  // userinfo separates username from password.
  const std::size_t start = pointer_;
  std::size_t end = start;
  std::size_t last_at = std::string_view::npos;
  // The host state that follows looks for a ":" outside brackets; finding it here, from the
  // last "@" on, spares it a second scan.
  std::size_t colon = std::string_view::npos;
  bool inside_brackets = false;
  while (true) {
    end = find_authority_stop(input_, end);
    const int c = peek(end);
    if (ends_authority(c)) break;
    if (c == '@') {
      last_at = end;
      colon = std::string_view::npos;
      inside_brackets = false;
    } else if (c == '[') {
      inside_brackets = true;
    } else if (c == ']') {
      inside_brackets = false;
    } else if (c == ':' && !inside_brackets && colon == std::string_view::npos) {
      colon = end;
    }
    ++end;
  }
  host_buffer_end_ = colon == std::string_view::npos ? end : colon;
  out_.append("//");
  const std::size_t credentials_start = out_.size();
  if (last_at != std::string_view::npos) {
    const std::string_view userinfo = input_.substr(start, last_at - start);
    const std::size_t password_colon = userinfo.find(':');
    append_percent_encoded(out_, userinfo.substr(0, password_colon), EncodeSet::Userinfo);
    url_.username_end_ = u32(out_.size());
    if (password_colon != std::string_view::npos) {
      out_.push_back(':');
      append_percent_encoded(out_, userinfo.substr(password_colon + 1), EncodeSet::Userinfo);
      // An empty password is not serialized.
      if (out_.size() == url_.username_end_ + std::size_t{1}) out_.pop_back();
    }
    if (out_.size() != credentials_start) out_.push_back('@');
    // 2.1. If atSignSeen is true and buffer is the empty string, host-missing.
    if (last_at + 1 == end) return fail(Error::HostMissing);
    pointer_ = last_at + 1;
  } else {
    url_.username_end_ = u32(out_.size());
  }
  return State::Host;
}

// https://url.spec.whatwg.org/#host-state, entered only from the authority state, which found
// where the host ends (host_buffer_end_): at the first ":" outside brackets, else where the
// authority ends.
State Parser::host() {
  const std::size_t start = pointer_;
  const std::size_t end = host_buffer_end_;
  assert(start <= end && end <= input_.size());
  const std::string_view buffer = input_.substr(start, end - start);
  const bool port_follows = peek(end) == ':';
  if (buffer.empty() && (port_follows || special_)) return fail(Error::HostMissing);
  url_.host_start_ = u32(out_.size());
  const auto kind = parse_host(buffer, special_ ? IsOpaque::No : IsOpaque::Yes, out_);
  if (!kind) return fail(kind.error());
  url_.host_kind_ = *kind;
  url_.host_end_ = u32(out_.size());
  if (port_follows) {
    pointer_ = end + 1;
    return State::Port;
  }
  pointer_ = end;
  return State::PathStart;
}

// https://url.spec.whatwg.org/#port-state
State Parser::port() {
  const std::size_t start = pointer_;
  std::size_t end = start;
  std::uint32_t value = 0;
  while (is_ascii_digit(peek(end))) {
    value = value * 10 + static_cast<std::uint32_t>(input_[end] - '0');
    if (value > 65535) return fail(Error::PortOutOfRange);
    ++end;
  }
  if (!ends_authority(peek(end))) return fail(Error::PortInvalid);
  // A scheme without a default port (nullopt) never equals the value.
  if (end != start && value != default_port(url_.scheme_type_)) {
    url_.port_ = static_cast<std::uint16_t>(value);
    char digits[6] = {':'};
    std::size_t length = 1;
    for (std::uint32_t divisor = 10000; divisor > 0; divisor /= 10) {
      if (value >= divisor || divisor == 1)
        digits[length++] = static_cast<char>('0' + value / divisor % 10);
    }
    out_.append(digits, length);
  }
  pointer_ = end;
  return State::PathStart;
}

// https://url.spec.whatwg.org/#file-state
State Parser::file() {
  const int c = peek(pointer_);
  if (c == '/' || c == '\\') {
    ++pointer_;
    return State::FileSlash;
  }
  if (base_ != nullptr && base_->scheme_type_ == SchemeType::File) {
    copy_base_authority();
    copy_base_path();
    if (c == '?') {
      start_query();
      ++pointer_;
      return State::Query;
    }
    if (c == '#') {
      copy_base_query();
      start_fragment();
      ++pointer_;
      return State::Fragment;
    }
    if (c != kEof) {
      if (!starts_with_windows_drive_letter(input_.substr(pointer_))) {
        shorten_path();
      } else {
        out_.resize(url_.pathname_start_);
      }
      return State::Path;
    }
    copy_base_query();
    return State::Done;
  }
  write_empty_host();
  return State::Path;
}

// https://url.spec.whatwg.org/#file-slash-state
State Parser::file_slash() {
  const int c = peek(pointer_);
  if (c == '/' || c == '\\') {
    ++pointer_;
    return State::FileHost;
  }
  if (base_ != nullptr && base_->scheme_type_ == SchemeType::File) {
    copy_base_authority();
    end_authority();
    // 2.1.2. Keep the base's drive letter unless the input brings its own.
    const std::string_view base_path = base_->pathname();
    const std::string_view first_segment =
        base_path.empty() ? base_path : base_path.substr(1, base_path.find('/', 1) - 1);
    if (!starts_with_windows_drive_letter(input_.substr(pointer_)) &&
        is_normalized_windows_drive_letter(first_segment)) {
      out_.push_back('/');
      out_.append(first_segment);
    }
  } else {
    write_empty_host();
  }
  return State::Path;
}

// https://url.spec.whatwg.org/#file-host-state
State Parser::file_host() {
  const std::size_t start = pointer_;
  std::size_t end = start;
  while (true) {
    const int c = peek(end);
    if (c == kEof || c == '/' || c == '\\' || c == '?' || c == '#') break;
    ++end;
  }
  const std::string_view buffer = input_.substr(start, end - start);
  pointer_ = end;
  if (is_windows_drive_letter(buffer)) {
    // NOTE: the Windows drive letter quirk: the buffer is not a host but the first path
    // segment, which the path state finishes.
    write_empty_host();
    end_authority();
    out_.push_back('/');
    segment_start_ = out_.size();
    out_.append(buffer);
    segment_open_ = true;
    return State::Path;
  }
  if (buffer.empty()) {
    write_empty_host();
    return State::PathStart;
  }
  out_.append("//");
  url_.username_end_ = url_.host_start_ = u32(out_.size());
  const auto kind = parse_host(buffer, IsOpaque::No, out_);
  if (!kind) return fail(kind.error());
  url_.host_kind_ = *kind;
  // 1.3.3. If host is "localhost", then set host to the empty string.
  if (std::string_view(out_).substr(url_.host_start_) == "localhost") {
    out_.resize(url_.host_start_);
    url_.host_kind_ = HostKind::Empty;
  }
  url_.host_end_ = u32(out_.size());
  return State::PathStart;
}

// https://url.spec.whatwg.org/#path-start-state
State Parser::path_start() {
  end_authority();
  const int c = peek(pointer_);
  if (special_) {
    if (c == '/' || c == '\\') ++pointer_;
    return State::Path;
  }
  if (state_override_ == StateOverride::None && c == '?') {
    start_query();
    ++pointer_;
    return State::Query;
  }
  if (state_override_ == StateOverride::None && c == '#') {
    start_fragment();
    ++pointer_;
    return State::Fragment;
  }
  if (c != kEof) {
    if (c == '/') ++pointer_;
    return State::Path;
  }
  // 5. If state override is given and url's host is null, append the empty string to path.
  if (state_override_ != StateOverride::None && url_.host_kind_ == HostKind::None) {
    out_.push_back('/');
  }
  return State::Done;
}

// https://url.spec.whatwg.org/#path-state
State Parser::path() {
  end_authority();
  if (!segment_open_) {
    out_.push_back('/');
    segment_start_ = out_.size();
    segment_open_ = true;
  }
  const bool ends_at_query_or_fragment = state_override_ == StateOverride::None;
  if (url_.scheme_type_ != SchemeType::File && out_.size() == segment_start_) {
    // Whole segments that cannot be dot segments (they do not start with "." or "%") and need
    // no encoding are copied verbatim, many at once; the loop below takes over at the first
    // segment that might need more.
    std::size_t segment_begin = pointer_;
    std::size_t i = pointer_;
    while (i < input_.size() && input_[i] != '.' && input_[i] != '%') {
      i = find_path_stop(input_, i);
      if (i == input_.size() || input_[i] != '/') break;
      segment_begin = ++i;
    }
    const std::size_t copied =
        (i < input_.size() && (input_[i] == '.' || input_[i] == '%')) ? segment_begin : i;
    out_.append(input_.substr(pointer_, copied - pointer_));
    segment_start_ = out_.size() - (copied - segment_begin);
    pointer_ = copied;
  }
  while (true) {
    const std::size_t run = find_path_stop(input_, pointer_);
    if (peek(run) == '/') {
      // The usual end of a segment: copy it with its "/" at once, and only when it may be a
      // dot segment or a drive letter take the careful way.
      out_.append(input_.substr(pointer_, run + 1 - pointer_));
      pointer_ = run + 1;
      const std::size_t length = out_.size() - 1 - segment_start_;
      const char first = out_[segment_start_];
      if ((length > 0 && length <= 6 && (first == '.' || first == '%')) ||
          (length == 2 && url_.scheme_type_ == SchemeType::File)) {
        out_.pop_back();
        finish_segment('/');
        out_.push_back('/');
      }
      segment_start_ = out_.size();
      continue;
    }
    out_.append(input_.substr(pointer_, run - pointer_));
    pointer_ = run;
    const int c = peek(pointer_);
    if (c == kEof || is_path_separator(c) ||
        (ends_at_query_or_fragment && (c == '?' || c == '#'))) {
      finish_segment(c);
      segment_open_ = false;
      if (c == kEof) return State::Done;
      ++pointer_;
      if (c == '?') {
        start_query();
        return State::Query;
      }
      if (c == '#') {
        start_fragment();
        return State::Fragment;
      }
      out_.push_back('/');
      segment_start_ = out_.size();
      segment_open_ = true;
      continue;
    }
    if (c == '\\') {  // not special: an ordinary code point, outside the path set
      out_.push_back('\\');
      ++pointer_;
      continue;
    }
    pointer_ = append_percent_encoded_code_point(out_, input_, pointer_);
  }
}

// The end of a segment in the path state (step 1): dot segments and the drive letter quirk.
void Parser::finish_segment(int c) {
  const std::string_view segment = std::string_view(out_).substr(segment_start_);
  const bool slash = is_path_separator(c);
  if (is_double_dot(segment)) {
    out_.resize(segment_start_ - 1);
    shorten_path();
    if (!slash) out_.push_back('/');
  } else if (is_single_dot(segment)) {
    out_.resize(segment_start_ - 1);
    if (!slash) out_.push_back('/');
  } else if (url_.scheme_type_ == SchemeType::File && segment_start_ - 1 == url_.pathname_start_ &&
             is_windows_drive_letter(segment)) {
    // NOTE: a (platform-independent) Windows drive letter quirk.
    out_[segment_start_ + 1] = ':';
  }
}

// https://url.spec.whatwg.org/#shorten-a-urls-path
void Parser::shorten_path() {
  const std::string_view path = std::string_view(out_).substr(url_.pathname_start_);
  if (url_.scheme_type_ == SchemeType::File && path.size() == 3 &&
      is_normalized_windows_drive_letter(path.substr(1))) {
    return;
  }
  const std::size_t slash = path.rfind('/');
  if (slash != std::string_view::npos) out_.resize(url_.pathname_start_ + slash);
}

// https://url.spec.whatwg.org/#cannot-be-a-base-url-path-state
State Parser::opaque_path() {
  end_authority();
  while (true) {
    const std::size_t run = find_opaque_path_stop(input_, pointer_);
    out_.append(input_.substr(pointer_, run - pointer_));
    pointer_ = run;
    const int c = peek(pointer_);
    if (c == kEof) return State::Done;
    if (c == '?') {
      start_query();
      ++pointer_;
      return State::Query;
    }
    if (c == '#') {
      start_fragment();
      ++pointer_;
      return State::Fragment;
    }
    if (c == ' ') {
      // 3. A space right before the query or fragment is encoded, so that the path cannot end
      // in a space that re-parsing the serialization would strip.
      const int next = peek(pointer_ + 1);
      out_.append(next == '?' || next == '#' ? "%20" : " ");
      ++pointer_;
      continue;
    }
    pointer_ = append_percent_encoded_code_point(out_, input_, pointer_);
  }
}

// https://url.spec.whatwg.org/#query-state
State Parser::query() {
  while (true) {
    const std::size_t run =
        special_ ? find_special_query_stop(input_, pointer_) : find_query_stop(input_, pointer_);
    out_.append(input_.substr(pointer_, run - pointer_));
    pointer_ = run;
    const int c = peek(pointer_);
    if (c == kEof) return State::Done;
    if (c == '#') {
      start_fragment();
      ++pointer_;
      return State::Fragment;
    }
    pointer_ = append_percent_encoded_code_point(out_, input_, pointer_);
  }
}

// https://url.spec.whatwg.org/#fragment-state
State Parser::fragment() {
  append_percent_encoded(out_, input_.substr(pointer_), EncodeSet::Fragment);
  pointer_ = input_.size();
  return State::Done;
}

void Parser::set_scheme_type(SchemeType type) {
  url_.scheme_type_ = type;
  special_ = type != SchemeType::NotSpecial;
}

// Username, password, host and port of the base. The schemes are equal here, so the offsets
// are the base's.
void Parser::copy_base_authority() {
  out_.append(base_->buffer_, base_->scheme_end_ + 1, base_->port_end_ - base_->scheme_end_ - 1);
  url_.username_end_ = base_->username_end_;
  url_.host_start_ = base_->host_start_;
  url_.host_end_ = base_->host_end_;
  url_.port_ = base_->port_;
  url_.host_kind_ = base_->host_kind_;
}

void Parser::copy_base_path() {
  end_authority();
  out_.append(base_->pathname());
}

void Parser::copy_base_query() {
  if (!base_->has_query_) return;
  url_.search_start_ = u32(out_.size());
  path_ended_ = true;
  out_.append(base_->buffer_, base_->search_start_, base_->hash_start_ - base_->search_start_);
  url_.has_query_ = true;
}

void Parser::write_empty_host() {
  out_.append("//");
  url_.username_end_ = url_.host_start_ = url_.host_end_ = u32(out_.size());
  url_.host_kind_ = HostKind::Empty;
}

void Parser::end_authority() {
  if (authority_ended_) return;
  authority_ended_ = true;
  if (url_.host_kind_ == HostKind::None) {
    url_.username_end_ = url_.host_start_ = url_.host_end_ = u32(out_.size());
  }
  url_.port_end_ = url_.pathname_start_ = u32(out_.size());
}

void Parser::start_query() {
  end_authority();
  url_.search_start_ = u32(out_.size());
  path_ended_ = true;
  out_.push_back('?');
  url_.has_query_ = true;
}

void Parser::start_fragment() {
  end_authority();
  if (!path_ended_) {
    url_.search_start_ = u32(out_.size());
    path_ended_ = true;
  }
  url_.hash_start_ = u32(out_.size());
  query_ended_ = true;
  out_.push_back('#');
  url_.has_fragment_ = true;
}

void Parser::finish() {
  end_authority();
  if (!path_ended_) {
    url_.search_start_ = u32(out_.size());
    path_ended_ = true;
  }
  if (!query_ended_) {
    url_.hash_start_ = u32(out_.size());
    query_ended_ = true;
  }
  // https://url.spec.whatwg.org/#url-serializing step 3: without a host, a path whose first
  // segment is empty gets "/." so that the serialization does not read as an authority.
  const std::string_view pathname = url_.pathname();
  if (url_.host_kind_ == HostKind::None && !url_.has_opaque_path_ && pathname.size() >= 2 &&
      pathname[0] == '/' && pathname[1] == '/') {
    out_.insert(url_.pathname_start_, "/.");
    url_.pathname_start_ += 2;
    url_.search_start_ += 2;
    url_.hash_start_ += 2;
  }
}

// https://url.spec.whatwg.org/#dom-url-pathname
void Parser::set_pathname(Url& url, std::string_view input) {
  // 1. If this's URL has an opaque path, then return.
  if (url.has_opaque_path_) return;
  std::string without_tabs;
  if (contains_ascii_tab_or_newline(input)) {
    without_tabs = remove_ascii_tab_or_newline(input);
    input = without_tabs;
  }
  // NOTE: a path too long for 32-bit offsets leaves the URL unchanged.
  if (input.size() > kMaxInputLength) return;
  // 2. Empty this's URL's path. 3. Basic URL parse with the path start state as override.
  Url next;
  next.buffer_.reserve(url.buffer_.size() + input.size() + 2);
  next.buffer_.assign(url.buffer_, 0, url.port_end_);
  next.scheme_end_ = url.scheme_end_;
  next.username_end_ = url.username_end_;
  next.host_start_ = url.host_start_;
  next.host_end_ = url.host_end_;
  next.port_ = url.port_;
  next.host_kind_ = url.host_kind_;
  next.scheme_type_ = url.scheme_type_;
  Parser parser(input, nullptr, next, StateOverride::PathStart);
  // The path start and path states cannot fail.
  (void)parser.run(State::PathStart);
  if (url.has_query_) {
    next.buffer_.append(url.buffer_, url.search_start_, url.hash_start_ - url.search_start_);
    next.has_query_ = true;
  }
  next.hash_start_ = u32(next.buffer_.size());
  if (url.has_fragment_) {
    next.buffer_.append(url.buffer_, url.hash_start_);
    next.has_fragment_ = true;
  }
  url = std::move(next);
}

}  // namespace detail

// https://url.spec.whatwg.org/#concept-basic-url-parser
std::expected<Url, ParseError> parse(std::string_view input, const Url* base) {
  // 1.2. Remove any leading and trailing C0 control or space from input.
  while (!input.empty() && static_cast<unsigned char>(input.front()) <= 0x20) {
    input.remove_prefix(1);
  }
  while (!input.empty() && static_cast<unsigned char>(input.back()) <= 0x20) {
    input.remove_suffix(1);
  }
  // 3. Remove all ASCII tab or newline from input.
  std::string without_tabs;
  if (detail::contains_ascii_tab_or_newline(input)) {
    without_tabs = detail::remove_ascii_tab_or_newline(input);
    input = without_tabs;
  }
  // One result object, returned on every path, so that the Url is built in place.
  std::expected<Url, ParseError> result;
  const std::size_t base_size = base != nullptr ? base->buffer_.size() : 0;
  if (input.size() + base_size > detail::kMaxInputLength) {
    result =
        std::unexpected(ParseError{std::string(detail::to_reason(detail::Error::InputTooLong))});
    return result;
  }
  Url& url = *result;
  // Room for the usual small growth ("/" after a bare host); percent-encoding may need more.
  url.buffer_.reserve(input.size() + base_size + 8);
  detail::Parser parser(input, base, url, detail::StateOverride::None);
  if (auto ok = parser.run(detail::State::SchemeStart); !ok) {
    result = std::unexpected(ParseError{std::string(detail::to_reason(ok.error()))});
  }
  return result;
}

}  // namespace velmaris::url
