// The URL API's getters and the mutators the shell needs.
// https://url.spec.whatwg.org/#api
#include "url/url.h"

#include "url/parser.h"
#include "url/percent_encode.h"

namespace velmaris::url {

namespace {

std::string_view slice(const std::string& buffer, std::uint32_t begin, std::uint32_t end) {
  return std::string_view(buffer).substr(begin, end - begin);
}

}  // namespace

// https://url.spec.whatwg.org/#dom-url-href
std::string_view Url::href() const { return buffer_; }

// https://url.spec.whatwg.org/#dom-url-protocol
std::string_view Url::protocol() const {
  if (buffer_.empty()) return {};  // a default-constructed Url
  return slice(buffer_, 0, scheme_end_ + 1);
}

std::string_view Url::scheme() const { return slice(buffer_, 0, scheme_end_); }

// https://url.spec.whatwg.org/#dom-url-username
std::string_view Url::username() const {
  if (host_kind_ == HostKind::None) return {};
  return slice(buffer_, scheme_end_ + 3, username_end_);
}

// https://url.spec.whatwg.org/#dom-url-password
std::string_view Url::password() const {
  // A password is there only as ":" password "@" between the username and the host.
  if (host_start_ > username_end_ + 1 && buffer_[username_end_] == ':') {
    return slice(buffer_, username_end_ + 1, host_start_ - 1);
  }
  return {};
}

// https://url.spec.whatwg.org/#dom-url-host
std::string_view Url::host() const { return slice(buffer_, host_start_, port_end_); }

// https://url.spec.whatwg.org/#dom-url-hostname
std::string_view Url::hostname() const { return slice(buffer_, host_start_, host_end_); }

// https://url.spec.whatwg.org/#dom-url-port
std::string_view Url::port() const {
  if (!port_) return {};
  return slice(buffer_, host_end_ + 1, port_end_);
}

// https://url.spec.whatwg.org/#dom-url-pathname
std::string_view Url::pathname() const { return slice(buffer_, pathname_start_, search_start_); }

std::string_view Url::path() const { return pathname(); }

// https://url.spec.whatwg.org/#dom-url-search
std::string_view Url::search() const {
  if (!has_query_ || hash_start_ - search_start_ <= 1) return {};
  return slice(buffer_, search_start_, hash_start_);
}

// https://url.spec.whatwg.org/#dom-url-hash
std::string_view Url::hash() const {
  if (!has_fragment_ || buffer_.size() - hash_start_ <= 1) return {};
  return std::string_view(buffer_).substr(hash_start_);
}

std::optional<std::string_view> Url::query() const {
  if (!has_query_) return std::nullopt;
  return slice(buffer_, search_start_ + 1, hash_start_);
}

std::optional<std::string_view> Url::fragment() const {
  if (!has_fragment_) return std::nullopt;
  return std::string_view(buffer_).substr(hash_start_ + 1);
}

HostKind Url::host_kind() const { return host_kind_; }

bool Url::has_host() const { return host_kind_ != HostKind::None; }

std::optional<std::uint16_t> Url::port_number() const { return port_; }

std::optional<std::uint16_t> Url::effective_port() const {
  if (port_) return port_;
  return detail::default_port(scheme_type_);
}

bool Url::has_opaque_path() const { return has_opaque_path_; }

bool Url::is_special() const { return scheme_type_ != SchemeType::NotSpecial; }

// https://url.spec.whatwg.org/#concept-url-origin and
// https://html.spec.whatwg.org/multipage/browsers.html#ascii-serialisation-of-an-origin
std::string Url::origin() const {
  switch (scheme_type_) {
    case SchemeType::Http:
    case SchemeType::Https:
    case SchemeType::Ws:
    case SchemeType::Wss:
    case SchemeType::Ftp: {
      // scheme "://" host [":" port]; the port is already null when it is the default one.
      std::string out;
      out.reserve(scheme_end_ + 3 + (port_end_ - host_start_));
      out.append(protocol());
      out.append("//");
      out.append(host());
      return out;
    }
    case SchemeType::File:
      // NOTE: "left as an exercise to the reader"; an opaque origin, as browsers do.
      return "null";
    case SchemeType::NotSpecial:
      break;
  }
  if (scheme() == "blob") {
    // The origin of the URL its path names, when that is an http(s) URL.
    const auto path_url = parse(pathname());
    if (path_url && (path_url->scheme_type_ == SchemeType::Http ||
                     path_url->scheme_type_ == SchemeType::Https)) {
      return path_url->origin();
    }
  }
  return "null";
}

void Url::set_pathname(std::string_view path) { detail::Parser::set_pathname(*this, path); }

// https://url.spec.whatwg.org/#dom-url-search, without the "?" stripping and without the
// state override: the text is the whole query and every code point of it is kept.
void Url::set_query(std::optional<std::string_view> query) {
  std::string next;
  next.reserve(search_start_ + (query ? query->size() + 1 : 0) +
               (has_fragment_ ? buffer_.size() - hash_start_ : 0));
  next.append(buffer_, 0, search_start_);
  if (query) {
    next.push_back('?');
    detail::append_percent_encoded(
        next, *query, is_special() ? detail::EncodeSet::SpecialQuery : detail::EncodeSet::Query);
  }
  const auto hash_start = static_cast<std::uint32_t>(next.size());
  if (has_fragment_) next.append(buffer_, hash_start_);
  buffer_ = std::move(next);
  hash_start_ = hash_start;
  has_query_ = query.has_value();
}

void Url::clear_fragment() {
  if (!has_fragment_) return;
  buffer_.resize(hash_start_);
  has_fragment_ = false;
}

bool same_origin(const Url& a, const Url& b) {
  if (a.scheme() != b.scheme()) return false;
  if (a.has_host() != b.has_host()) return false;
  if (a.has_host() && a.hostname() != b.hostname()) return false;
  return a.effective_port() == b.effective_port();
}

}  // namespace velmaris::url
