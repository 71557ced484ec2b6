// The basic URL parser, writing the serialization of the URL as it goes.
// https://url.spec.whatwg.org/#concept-basic-url-parser
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "url/error.h"
#include "url/url.h"

namespace velmaris::url::detail {

// https://url.spec.whatwg.org/#url-parsing: the states the basic URL parser goes through.
enum class State : std::uint8_t {
  SchemeStart,
  Scheme,
  NoScheme,
  SpecialRelativeOrAuthority,
  PathOrAuthority,
  Relative,
  RelativeSlash,
  SpecialAuthoritySlashes,
  SpecialAuthorityIgnoreSlashes,
  Authority,
  Host,
  Port,
  File,
  FileSlash,
  FileHost,
  PathStart,
  Path,
  OpaquePath,
  Query,
  Fragment,
  Done,
  Failure,
};

// Only the path start state is ever used as a state override here (the pathname setter).
enum class StateOverride : bool { None, PathStart };

// Instead of a URL record with a list of path segments, the parser appends each component to
// the serialization in href order, which is the order the states produce them in. The few
// places where the Standard changes a component already set (shortening the path, dropping a
// copied query) only ever touch the end of the buffer.
class Parser {
 public:
  // `input` must already be free of ASCII tabs and newlines (and, without a state override,
  // of leading and trailing C0 controls and spaces).
  Parser(std::string_view input, const Url* base, Url& url, StateOverride state_override);

  [[nodiscard]] std::expected<void, Error> run(State start);

  // https://url.spec.whatwg.org/#dom-url-pathname, for a URL without an opaque path.
  static void set_pathname(Url& url, std::string_view input);

 private:
  [[nodiscard]] int peek(std::size_t at) const {
    return at < input_.size() ? static_cast<unsigned char>(input_[at]) : kEof;
  }
  [[nodiscard]] bool is_path_separator(int c) const { return c == '/' || (special_ && c == '\\'); }
  // c is EOF, "/", "?", "#", or "\" in a special URL: where the authority, host and port end.
  [[nodiscard]] bool ends_authority(int c) const {
    return c == kEof || c == '/' || c == '?' || c == '#' || (special_ && c == '\\');
  }

  State scheme_start();
  State scheme();
  State no_scheme();
  State special_relative_or_authority();
  State path_or_authority();
  State relative();
  State relative_slash();
  State special_authority_slashes();
  State special_authority_ignore_slashes();
  State authority();
  State host();
  State port();
  State file();
  State file_slash();
  State file_host();
  State path_start();
  State path();
  State opaque_path();
  State query();
  State fragment();

  State fail(Error error) {
    error_ = error;
    return State::Failure;
  }

  void set_scheme_type(SchemeType type);
  void copy_base_authority();
  void copy_base_path();
  void copy_base_query();
  void write_empty_host();
  void end_authority();
  void start_query();
  void start_fragment();
  void finish_segment(int c);
  void shorten_path();
  void finish();

  static constexpr int kEof = -1;

  std::string_view input_;
  const Url* base_;
  Url& url_;
  std::string& out_;
  std::size_t pointer_ = 0;
  std::size_t segment_start_ = 0;    // where the content of the open path segment starts
  std::size_t host_buffer_end_ = 0;  // the authority state's finding for the host state
  StateOverride state_override_;
  bool special_ = false;
  bool authority_ended_ = false;
  bool path_ended_ = false;
  bool query_ended_ = false;
  bool segment_open_ = false;  // the file host state hands a drive letter to the path state
  Error error_ = Error::MissingSchemeNonRelativeUrl;
};

}  // namespace velmaris::url::detail
