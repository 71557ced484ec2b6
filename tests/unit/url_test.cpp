// Table tests of velmaris_url, one table per family of behaviour; the web-platform-tests data
// runs in url_wpt_test.cpp.
#include "url/url.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "url/form_urlencoded.h"
#include "url/scan.h"

namespace velmaris::url {
namespace {

using std::nullopt;
using std::optional;
using std::string_view;

Url must_parse(string_view input, const Url* base = nullptr) {
  auto url = parse(input, base);
  EXPECT_TRUE(url.has_value()) << "<" << input << "> " << (url ? "" : url.error().reason);
  return url ? *url : Url{};
}

// The invariant every mutator keeps: the serialization parses back to an equal URL.
void expect_round_trip(const Url& url) {
  const auto again = parse(url.href());
  ASSERT_TRUE(again.has_value()) << url.href();
  EXPECT_EQ(*again, url) << url.href() << " parses back as " << again->href();
}

struct HostCase {
  string_view input;
  optional<string_view> hostname;  // nullopt: parsing fails
  HostKind kind = HostKind::Domain;
};

void run_host_cases(std::initializer_list<HostCase> cases) {
  for (const HostCase& c : cases) {
    const auto url = parse(c.input);
    if (!c.hostname) {
      EXPECT_FALSE(url.has_value()) << "<" << c.input << "> parses as " << url->href();
      continue;
    }
    ASSERT_TRUE(url.has_value()) << "<" << c.input << ">: " << url.error().reason;
    EXPECT_EQ(url->hostname(), *c.hostname) << c.input;
    EXPECT_EQ(url->host_kind(), c.kind) << c.input;
  }
}

TEST(UrlParse, Ipv4HostsInEveryNumberForm) {
  run_host_cases({
      {"http://192.168.0.1/", "192.168.0.1", HostKind::Ipv4},
      {"http://0xC0.0250.0.1/", "192.168.0.1", HostKind::Ipv4},  // hex and octal parts
      {"http://3232235521/", "192.168.0.1", HostKind::Ipv4},     // one 32-bit number
      {"http://192.11010049/", "192.168.0.1", HostKind::Ipv4},   // the last part fills the rest
      {"http://127.1/", "127.0.0.1", HostKind::Ipv4},
      {"http://0x/", "0.0.0.0", HostKind::Ipv4},
      {"http://1.2.3.4./", "1.2.3.4", HostKind::Ipv4},
      {"http://%30x7f.1/", "127.0.0.1", HostKind::Ipv4},  // percent-decoded first
      {"http://256.1.1.1/", nullopt},
      {"http://1.2.3.4.5/", nullopt},
      {"http://4294967296/", nullopt},
      {"http://08/", nullopt},                     // "0" prefix means octal
      {"http://foo.09/", nullopt},                 // ends in a number, so it must be an address
      {"http://0x7f.0.0.0x7g/", "0x7f.0.0.0x7g"},  // "0x7g" is no number: a domain
      {"http://1.2.3.foo/", "1.2.3.foo"},
      {"sc://1.2.3.4/", "1.2.3.4", HostKind::Opaque},  // only special URLs have IPv4 hosts
  });
}

TEST(UrlParse, Ipv6HostsWithCompressionAndEmbeddedIpv4) {
  run_host_cases({
      {"http://[0:0:0:0:0:0:0:1]/", "[::1]", HostKind::Ipv6},
      {"http://[1:0:0:2:0:0:0:3]/", "[1:0:0:2::3]", HostKind::Ipv6},       // the longest zero run
      {"http://[1:0:0:2:0:0:3:4]/", "[1::2:0:0:3:4]", HostKind::Ipv6},     // the first of equals
      {"http://[1:2:3:4:5:6:7:0]/", "[1:2:3:4:5:6:7:0]", HostKind::Ipv6},  // one 0 stays
      {"http://[ABCD:00EF::]/", "[abcd:ef::]", HostKind::Ipv6},
      {"http://[::ffff:192.168.0.1]/", "[::ffff:c0a8:1]", HostKind::Ipv6},
      {"sc://[::1]/", "[::1]", HostKind::Ipv6},
      {"http://[::1.2.3]/", nullopt},
      {"http://[::01.2.3.4]/", nullopt},
      {"http://[1::2::3]/", nullopt},
      {"http://[1:2:3:4:5:6:7:8:9]/", nullopt},
      {"http://[1:2:3:4:5:6:7]/", nullopt},
      {"http://[::1/", nullopt},
  });
  EXPECT_EQ(must_parse("http://[::1]:8080/").host(), "[::1]:8080");
}

TEST(UrlParse, DomainsAreLowercasedAndMappedToAscii) {
  run_host_cases({
      {"https://App.Velmaris.COM/", "app.velmaris.com"},
      {"https://b\xC3\xBC"
       "cher.example/",
       "xn--bcher-kva.example"},
      {"https://%62%C3%BC"
       "cher.example/",
       "xn--bcher-kva.example"},  // decoded, then mapped
      {"https://XN--BCHER-KVA.example/", "xn--bcher-kva.example"},
      // Invalid Punycode: an ASCII domain is only lowercased, a non-ASCII one goes through
      // ToASCII, which refuses it.
      {"https://XN--A.example/", "xn--a.example"},
      {"https://xn--a%2Eexample/", "xn--a.example"},
      {"https://xn--a.\xC3\x9F/", nullopt},
      {"https://a%20b/", nullopt},     // forbidden domain code point
      {"https://a<b/", nullopt},       // forbidden host code point
      {"https://\xC2\xAD/", nullopt},  // maps to nothing: empty host
      {"https://a..b./", "a..b."},     // empty labels are fine
  });
}

// Found by the fuzzer: the host is written right after a userinfo whose encoding outgrew the
// buffer reserved for the result.
TEST(UrlParse, HostAfterUserinfoThatOutgrewTheBuffer) {
  const Url base = must_parse("file:///C:/dir/file");
  const Url url = must_parse("wss://joe: !\"$%&'()*+,-.:;<=>@[]^_`{|}~@host/", &base);
  EXPECT_EQ(url.host(), "host");
  EXPECT_EQ(url.href(),
            "wss://joe:%20!%22$%&'()*+,-.%3A%3B%3C%3D%3E%40%5B%5D%5E_%60%7B%7C%7D~@host/");
}

struct UrlCase {
  string_view input;
  optional<string_view> href;  // nullopt: parsing fails
  string_view base = {};
};

void run_url_cases(std::initializer_list<UrlCase> cases) {
  for (const UrlCase& c : cases) {
    optional<Url> base;
    if (!c.base.empty()) base = must_parse(c.base);
    const auto url = parse(c.input, base ? &*base : nullptr);
    if (!c.href) {
      EXPECT_FALSE(url.has_value()) << "<" << c.input << "> parses as " << url->href();
      continue;
    }
    ASSERT_TRUE(url.has_value()) << "<" << c.input << ">: " << url.error().reason;
    EXPECT_EQ(url->href(), *c.href) << "<" << c.input << "> against <" << c.base << ">";
    expect_round_trip(*url);
  }
}

TEST(UrlParse, FileUrlsAndWindowsDriveLetters) {
  run_url_cases({
      {"file:///C:/a/../../b", "file:///C:/b"},  // ".." does not remove the drive letter
      {"file:c:\\foo\\bar", "file:///c:/foo/bar"},
      {"file:///C|/x", "file:///C:/x"},
      {"file://C|/x", "file:///C:/x"},  // a drive letter is no host
      {"file://localhost/etc", "file:///etc"},
      {"file://LOCALHOST/etc", "file:///etc"},
      {"file://server/share/x", "file://server/share/x"},
      {"file:/%43:/x", "file:///%43:/x"},  // an encoded letter is no drive letter
      {"/D:/x", "file:///D:/x", "file:///C:/a/b"},
      {"x", "file:///C:/x", "file:///C:/"},
      {"/x", "file:///C:/x", "file:///C:/a"},  // the base's drive letter stays
      {"..\\..\\..\\y", "file:///C:/y", "file:///C:/a/b"},
      {"//h/x", "file://h/x", "file:///C:/a"},
      {"?q", "file:///C:/a?q", "file:///C:/a?old"},
      {"file://a b/", nullopt},
  });
}

TEST(UrlParse, NonSpecialSchemes) {
  const Url auth = must_parse("velmaris://Auth/cb?code=ab#x");
  EXPECT_EQ(auth.hostname(), "Auth");  // an opaque host keeps its case
  EXPECT_EQ(auth.host_kind(), HostKind::Opaque);
  EXPECT_EQ(auth.pathname(), "/cb");

  const Url opaque = must_parse("velmaris:auth?code=ab");
  EXPECT_TRUE(opaque.has_opaque_path());
  EXPECT_FALSE(opaque.has_host());
  EXPECT_EQ(opaque.pathname(), "auth");
  EXPECT_EQ(opaque.query(), "code=ab");

  const Url upper = must_parse("VELMARIS://auth");
  EXPECT_EQ(upper.scheme(), "velmaris");
  EXPECT_EQ(upper.protocol(), "velmaris:");
  EXPECT_EQ(upper.href(), "velmaris://auth");
  EXPECT_EQ(upper.pathname(), "");

  run_url_cases({
      {"sc://%41\xC3\xBC/", "sc://%41%C3%BC/"},  // percent-encoded, never decoded
      {"sc://", "sc://"},
      {"sc://a b/", nullopt},
      {"sc://h:/", "sc://h/"},
      {"sc:\\a\\..\\b", "sc:\\a\\..\\b"},  // backslashes are ordinary here
      {"sc:/a/../../b", "sc:/b"},
      {"sc:/..//x", "sc:/.//x"},  // "/." keeps the empty first segment from reading as a host
      {"sc:a b  ?q", "sc:a b %20?q"},
      {"x", nullopt, "sc:opaque"},
      {"#f", "sc:opaque#f", "sc:opaque"},
      {" \t https://h/\n\r ", "https://h/"},
  });
}

TEST(UrlParse, DotSegmentsIncludingPercentEncodedDots) {
  run_url_cases({
      {"http://h/a/./b/../c", "http://h/a/c"},
      {"http://h/a/%2e/b/%2E%2e/c", "http://h/a/c"},
      {"http://h/a/.%2E/b", "http://h/b"},
      {"http://h/a/b/..", "http://h/a/"},
      {"http://h/a/.", "http://h/a/"},
      {"http://h/../../a", "http://h/a"},
      {"http://h/.../%2e%2e%2f", "http://h/.../%2e%2e%2f"},  // not dot segments
      {"http://h/a\\.\\b", "http://h/a/b"},
      {"sc://h/./a/..", "sc://h/"},
      {"../../x?y", "http://h/x?y", "http://h/a/b/c"},
      {"./", "http://h/a/b/", "http://h/a/b/c"},
  });
}

TEST(UrlParse, PortsAreValidatedAndDefaultPortsDropped) {
  run_url_cases({
      {"http://h:80/", "http://h/"},
      {"https://h:0443/", "https://h/"},
      {"ws://h:80/", "ws://h/"},
      {"ftp://h:21/", "ftp://h/"},
      {"http://h:443/", "http://h:443/"},
      {"sc://h:80/", "sc://h:80/"},  // no default port without a special scheme
      {"http://h:08080/", "http://h:8080/"},
      {"http://h:65535/", "http://h:65535/"},
      {"http://h:/", "http://h/"},
      {"http://h:65536/", nullopt},
      {"http://h:99999999999999999999/", nullopt},
      {"http://h:8a/", nullopt},
      {"http://h:-1/", nullopt},
      {"http://:80/", nullopt},
  });
}

TEST(UrlParse, InvalidUtf8ReadsAsReplacementCharacters) {
  run_url_cases({
      {"http://h/\xFF", "http://h/%EF%BF%BD"},
      {"http://h/?\xC3", "http://h/?%EF%BF%BD"},
      {"http://h/#\xE2\x82", "http://h/#%EF%BF%BD"},  // one U+FFFD for a truncated sequence
      {"http://h/\xC3\xA9", "http://h/%C3%A9"},
      {"http://h/\xED\xA0\x80", "http://h/%EF%BF%BD%EF%BF%BD%EF%BF%BD"},  // a surrogate
      {"http://h/\xC0\xAF", "http://h/%EF%BF%BD%EF%BF%BD"},               // overlong
      {"http://\xE2\x82@h/", "http://%EF%BF%BD@h/"},
      {"sc://\xFF/", "sc://%EF%BF%BD/"},
      {"sc:\xF4\x90\x80\x80", "sc:%EF%BF%BD%EF%BF%BD%EF%BF%BD%EF%BF%BD"},  // above U+10FFFF
      {"http://\xFF/", nullopt},  // U+FFFD is not allowed in a domain
      {"http://h%FF/", nullopt},
  });
}

TEST(UrlGetters, ComponentsMatchTheUrlApi) {
  const Url full = must_parse("https://u%20:p@H:8443/a/b?q=1#f");
  EXPECT_EQ(full.protocol(), "https:");
  EXPECT_EQ(full.username(), "u%20");
  EXPECT_EQ(full.password(), "p");
  EXPECT_EQ(full.host(), "h:8443");
  EXPECT_EQ(full.hostname(), "h");
  EXPECT_EQ(full.port(), "8443");
  EXPECT_EQ(full.port_number(), 8443);
  EXPECT_EQ(full.pathname(), "/a/b");
  EXPECT_EQ(full.path(), "/a/b");
  EXPECT_EQ(full.search(), "?q=1");
  EXPECT_EQ(full.hash(), "#f");
  EXPECT_EQ(full.origin(), "https://h:8443");

  // An empty query or fragment is not a null one, though search and hash do not show it.
  const Url empty = must_parse("sc://@h?#");
  EXPECT_EQ(empty.search(), "");
  EXPECT_EQ(empty.query(), "");
  EXPECT_EQ(empty.hash(), "");
  EXPECT_EQ(empty.fragment(), "");
  EXPECT_EQ(empty.href(), "sc://h?#");

  const Url bare = must_parse("file:///");
  EXPECT_TRUE(bare.has_host());
  EXPECT_EQ(bare.host_kind(), HostKind::Empty);
  EXPECT_EQ(bare.query(), nullopt);
  EXPECT_EQ(bare.fragment(), nullopt);
}

TEST(UrlGetters, OriginAndEffectivePort) {
  struct Case {
    string_view input;
    string_view origin;
    optional<std::uint16_t> effective_port;
  };
  for (const Case& c : {
           Case{"http://h/", "http://h", 80},
           Case{"https://h:8443/", "https://h:8443", 8443},
           Case{"ws://h/", "ws://h", 80},
           Case{"wss://h/", "wss://h", 443},
           Case{"ftp://h/", "ftp://h", 21},
           Case{"file:///x", "null", nullopt},
           Case{"velmaris://auth", "null", nullopt},
           Case{"sc://h:7/", "null", 7},
           Case{"blob:https://h:1/x", "https://h:1", nullopt},  // its path's origin
           Case{"blob:ftp://h/x", "null", nullopt},
       }) {
    const Url url = must_parse(c.input);
    EXPECT_EQ(url.origin(), c.origin) << c.input;
    EXPECT_EQ(url.effective_port(), c.effective_port) << c.input;
  }
}

TEST(UrlMutators, SetPathnameLikeTheUrlApi) {
  struct Case {
    string_view url;
    string_view path;
    string_view href;
  };
  for (const Case& c : {
           Case{"https://h:8443/a/b?q#f", "/dashboard", "https://h:8443/dashboard?q#f"},
           Case{"https://h/a", "x/../y", "https://h/y"},
           Case{"https://h/a", "a b?#", "https://h/a%20b%3F%23"},  // no query or fragment here
           Case{"https://h/", "\\a\\b", "https://h/a/b"}, Case{"https://h/a", "", "https://h/"},
           Case{"sc://h/a", "", "sc://h"}, Case{"sc:/a", "", "sc:/"},
           Case{"sc:/a", "//x", "sc:/.//x"}, Case{"sc:/.//a", "/b", "sc:/b"},
           Case{"file:///C:/a", "D|/x", "file:///D:/x"},
           Case{"velmaris:auth?x", "/other", "velmaris:auth?x"},  // an opaque path stays
       }) {
    Url url = must_parse(c.url);
    url.set_pathname(c.path);
    EXPECT_EQ(url.href(), c.href) << c.url << " with pathname " << c.path;
    expect_round_trip(url);
  }
}

TEST(UrlMutators, SetQueryAndClearFragment) {
  struct Case {
    string_view url;
    optional<string_view> query;
    string_view href;
  };
  for (const Case& c : {
           Case{"https://h/p?old#f", "code=ab", "https://h/p?code=ab#f"},
           Case{"https://h/p?old#f", nullopt, "https://h/p#f"},
           Case{"https://h/p", "", "https://h/p?"},
           Case{"https://h/p", "a b'#\"<>", "https://h/p?a%20b%27%23%22%3C%3E"},
           Case{"sc://h/p", "a b'", "sc://h/p?a%20b'"},  // "'" only encoded for special URLs
           Case{"velmaris:auth", "code=1", "velmaris:auth?code=1"},
           Case{"https://h/p", "\xC3\xA9\xFF", "https://h/p?%C3%A9%EF%BF%BD"},
       }) {
    Url url = must_parse(c.url);
    url.set_query(c.query);
    EXPECT_EQ(url.href(), c.href) << c.url;
    EXPECT_EQ(url.query().has_value(), c.query.has_value()) << c.url;
    expect_round_trip(url);
    url.clear_fragment();
    EXPECT_EQ(url.fragment(), nullopt);
    EXPECT_EQ(url.href().find('#'), string_view::npos) << url.href();
    expect_round_trip(url);
  }
}

TEST(UrlSameOrigin, SchemeHostAndEffectivePort) {
  struct Case {
    string_view a;
    string_view b;
    bool same;
  };
  for (const Case& c : {
           Case{"https://app.velmaris.com/", "https://APP.Velmaris.com/x?y#z", true},
           Case{"https://app.velmaris.com/", "https://app.velmaris.com:443/", true},
           Case{"https://app.velmaris.com/", "https://app.velmaris.com:8443/", false},
           Case{"https://app.velmaris.com/", "http://app.velmaris.com/", false},
           Case{"https://app.velmaris.com/", "https://sub.app.velmaris.com/", false},
           Case{"https://app.velmaris.com/", "https://u:p@app.velmaris.com/", true},
           Case{"velmaris://auth", "velmaris://auth/x?y", true},  // compared by host too
           Case{"velmaris://Auth", "velmaris://auth", false},     // opaque hosts keep case
           Case{"velmaris:auth", "velmaris:other", true},         // neither has a host
           Case{"velmaris://auth", "velmaris:auth", false},
           Case{"sc://h:1/", "sc://h/", false},
           Case{"file:///a", "file:///b", true},
       }) {
    EXPECT_EQ(same_origin(must_parse(c.a), must_parse(c.b)), c.same) << c.a << " vs " << c.b;
    EXPECT_EQ(same_origin(must_parse(c.b), must_parse(c.a)), c.same) << c.b << " vs " << c.a;
  }
}

// The parser's vectorized scans must stop exactly where their tables say, at every offset
// (inside and after the 16-byte blocks).
TEST(UrlScan, EveryFinderAgreesWithItsTable) {
  using Finder = std::size_t (*)(string_view, std::size_t);
  struct Case {
    const char* name;
    Finder find;
    const std::array<bool, 256>& table;
  };
  namespace tables = detail::scan_tables;
  for (const Case& c : {
           Case{"path", detail::find_path_stop, tables::kPath},
           Case{"opaque path", detail::find_opaque_path_stop, tables::kOpaquePath},
           Case{"query", detail::find_query_stop, tables::kQuery},
           Case{"special query", detail::find_special_query_stop, tables::kSpecialQuery},
           Case{"authority", detail::find_authority_stop, tables::kAuthority},
       }) {
    for (unsigned byte = 0; byte < 256; ++byte) {
      for (std::size_t at = 0; at < 40; ++at) {
        std::string text(40, 'a');
        text[at] = static_cast<char>(byte);
        const std::size_t expected = c.table[byte] ? at : text.size();
        ASSERT_EQ(c.find(text, 0), expected) << c.name << " byte " << byte << " at " << at;
      }
    }
  }
}

TEST(FormUrlencoded, ParseDecodesAndKeepsOrder) {
  // What a reader looking up a name sees: the first pair with exactly that name.
  const auto first_value = [](string_view query, string_view name) -> optional<std::string> {
    const FormPairs pairs = parse_form_urlencoded(query);
    const auto it = std::find_if(pairs.begin(), pairs.end(),
                                 [&](const auto& pair) { return pair.first == name; });
    return it == pairs.end() ? nullopt : optional<std::string>(it->second);
  };
  struct Case {
    string_view query;
    string_view name;
    optional<string_view> value;
  };
  for (const Case& c : {
           Case{"code=%41", "code", "A"},
           Case{"code=a+b%2B", "code", "a b+"},
           Case{"Code=1", "code", nullopt},  // names compare exactly
           Case{"code=1&code=2", "code", "1"},
           Case{"code=%4&x=%zz%", "code", "%4"},  // invalid percent sequences stay as they are
           Case{"x=%zz%", "x", "%zz%"},
           Case{"&&code&", "code", ""},
           Case{"a=b=c", "a", "b=c"},
           Case{"%C3%A9=%FF", "\xC3\xA9", "\xEF\xBF\xBD"},
       }) {
    EXPECT_EQ(first_value(c.query, c.name), c.value) << c.query;
  }
}

TEST(FormUrlencoded, SerializeEncodesWithPlusForSpace) {
  EXPECT_EQ(serialize_form_urlencoded({{"a b", "c+d&e=f"}, {"\xC3\xA9", "*-._~!"}}),
            "a+b=c%2Bd%26e%3Df&%C3%A9=*-._%7E%21");
  EXPECT_EQ(serialize_form_urlencoded({}), "");
  EXPECT_EQ(serialize_form_urlencoded({{"", ""}}), "=");
}

}  // namespace
}  // namespace velmaris::url
