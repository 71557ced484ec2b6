// WHATWG URL Standard: the basic URL parser (no state override), the URL serializer and the
// getters of the URL API. https://url.spec.whatwg.org/
//
// Portable: no platform header. Non-ASCII domains go through one small IDNA function
// (idna.h) that each platform supplies.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace velmaris::url {

// https://url.spec.whatwg.org/#concept-host
enum class HostKind : std::uint8_t { None, Domain, Ipv4, Ipv6, Opaque, Empty };

namespace detail {
class Parser;
// https://url.spec.whatwg.org/#special-scheme
enum class SchemeType : std::uint8_t { NotSpecial, Http, Https, Ws, Wss, Ftp, File };

// https://url.spec.whatwg.org/#default-port
[[nodiscard]] constexpr std::optional<std::uint16_t> default_port(SchemeType type) {
  switch (type) {
    case SchemeType::Http:
    case SchemeType::Ws:
      return 80;
    case SchemeType::Https:
    case SchemeType::Wss:
      return 443;
    case SchemeType::Ftp:
      return 21;
    case SchemeType::File:
    case SchemeType::NotSpecial:
      return std::nullopt;
  }
  return std::nullopt;
}
}  // namespace detail

struct ParseError {
  std::string reason;
};

class Url {
 public:
  // URL API getters: exactly what the JavaScript URL object returns for the same URL.
  // Views stay valid while the Url lives and is not changed.
  [[nodiscard]] std::string_view href() const;
  [[nodiscard]] std::string_view protocol() const;  // "https:"
  [[nodiscard]] std::string_view username() const;
  [[nodiscard]] std::string_view password() const;
  [[nodiscard]] std::string_view host() const;      // hostname plus ":" port when there is one
  [[nodiscard]] std::string_view hostname() const;  // IPv6 in brackets
  [[nodiscard]] std::string_view port() const;      // "" when there is none
  [[nodiscard]] std::string_view pathname() const;
  [[nodiscard]] std::string_view search() const;  // "" or "?" + query; "" for an empty query too
  [[nodiscard]] std::string_view hash() const;    // "" or "#" + fragment
  // https://url.spec.whatwg.org/#ascii-serialization-of-an-origin; "null" for opaque origins.
  [[nodiscard]] std::string origin() const;

  // Structured views.
  [[nodiscard]] std::string_view scheme() const;  // without ":"
  [[nodiscard]] HostKind host_kind() const;
  [[nodiscard]] bool has_host() const;  // true for an empty host too
  [[nodiscard]] std::optional<std::uint16_t> port_number() const;
  // The explicit port, else 80 for http and ws, 443 for https and wss, 21 for ftp.
  [[nodiscard]] std::optional<std::uint16_t> effective_port() const;
  [[nodiscard]] std::string_view path() const;  // the serialized path, same as pathname()
  [[nodiscard]] std::optional<std::string_view> query() const;     // without "?"
  [[nodiscard]] std::optional<std::string_view> fragment() const;  // without "#"
  [[nodiscard]] bool has_opaque_path() const;
  [[nodiscard]] bool is_special() const;

  // Mutators; each keeps href() a valid serialization that parses back to an equal Url.
  // Like `url.pathname = path` of the URL API (ignored for a URL with an opaque path).
  void set_pathname(std::string_view path);
  // Sets the query to `query` (without "?"), percent-encoded with the (special-)query set;
  // std::nullopt removes the query.
  void set_query(std::optional<std::string_view> query);
  void clear_fragment();

  friend bool operator==(const Url&, const Url&) = default;

 private:
  friend class detail::Parser;
  friend std::expected<Url, ParseError> parse(std::string_view input, const Url* base);
  using SchemeType = detail::SchemeType;

  // The serialization (href) plus the boundaries of its components:
  //   scheme ":" ["//" [username [":" password] "@"] host [":" port]] ["/."] pathname
  //   ["?" query] ["#" fragment]
  // Without a host, username_end_ to port_end_ all sit right after the ":".
  std::string buffer_;
  std::uint32_t scheme_end_ = 0;    // the ":" after the scheme
  std::uint32_t username_end_ = 0;  // ":" before a password, "@", or host_start_
  std::uint32_t host_start_ = 0;
  std::uint32_t host_end_ = 0;
  std::uint32_t port_end_ = 0;        // "/." (see pathname_start_) or the path starts here
  std::uint32_t pathname_start_ = 0;  // port_end_, or port_end_ + 2 after "/."
  std::uint32_t search_start_ = 0;    // "?" or the end of the path
  std::uint32_t hash_start_ = 0;      // "#" or the end of the buffer
  std::optional<std::uint16_t> port_;
  HostKind host_kind_ = HostKind::None;
  SchemeType scheme_type_ = SchemeType::NotSpecial;
  bool has_query_ = false;
  bool has_fragment_ = false;
  bool has_opaque_path_ = false;
};

// https://url.spec.whatwg.org/#concept-basic-url-parser, without a state override.
[[nodiscard]] std::expected<Url, ParseError> parse(std::string_view input,
                                                   const Url* base = nullptr);

// Same origin as the shell defines it: equal scheme bytes; both without host, or both with a
// host and equal host texts; both without effective port, or equal effective ports.
// (Not the Standard's origin comparison: non-special schemes compare by host too.)
[[nodiscard]] bool same_origin(const Url& a, const Url& b);

}  // namespace velmaris::url
