// The web-platform-tests URL data (tests/data/wpt, see its README.md), run against
// velmaris_url: every case must pass except the few known deviations listed below, each with
// its reason; a deviation that starts passing, or whose case leaves the data, fails the run so
// that the list stays honest.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "url/form_urlencoded.h"
#include "url/url.h"

namespace velmaris::url {
namespace {

using nlohmann::json;

struct KnownDeviation {
  std::string_view file;
  std::string_view input;
  std::string_view reason;
};

// NOTE: a platform fact, hence the one #ifdef of this file.
#ifdef _WIN32
constexpr std::string_view kWineIdnaReason =
    "The Windows build takes domain-to-ASCII from IdnToAscii (idna_windows.cpp), and its tests "
    "run under Wine, whose IdnToAscii follows IDNA2003 rather than UTS #46 non-transitional "
    "processing: it maps \u00DF and \u1E9E to \"ss\" and \u03C2 to \u03C3, drops ZWJ and "
    "ZWNJ, refuses code points that UTS #46 maps or ignores (U+180E, U+206B, U+04C0, U+2183, "
    "U+2F868), enforces the hyphen and DNS length rules and does not check Bidi. What Windows' "
    "own IdnToAscii answers for these inputs is not checked here.";
#else
// ICU 72, the one installed, implements UTS #46 with the Unicode 15.0 IDNA mapping table; the
// data follows later tables. Each reason names the table that changed the case and the first ICU
// release that has it.
constexpr std::string_view kSharpSUnicode151Reason =
    "ICU 72 (Unicode 15.0 IDNA table) maps U+1E9E to \"ss\"; Unicode 15.1 (ICU 74) maps it to "
    "U+00DF, which nontransitional processing keeps (\"xn--zca\").";
constexpr std::string_view kCjkCompatibilityUnicode151Reason =
    "ICU 72 (Unicode 15.0 IDNA table) disallows U+2F868; Unicode 15.1 (ICU 74) maps it to "
    "U+36FC.";
constexpr std::string_view kIgnoredUnicode16Reason =
    "ICU 72 (Unicode 15.0 IDNA table) disallows U+180E and U+206B; Unicode 16.0 (ICU 76) "
    "ignores them.";
constexpr std::string_view kMappedUnicode16Reason =
    "ICU 72 (Unicode 15.0 IDNA table) disallows U+04C0 and U+2183; Unicode 16.0 (ICU 76) maps "
    "them to U+04CF and U+2184.";
#endif

constexpr KnownDeviation kKnownDeviations[] = {
#ifdef _WIN32
    {"toascii.json", "-x.\u00DF", kWineIdnaReason},
    {"toascii.json",
     "01234567890123456789012345678901234567890123456789."
     "01234567890123456789012345678901234567890123456789."
     "01234567890123456789012345678901234567890123456789."
     "01234567890123456789012345678901234567890123456789."
     "0123456789012345678901234567890123456789012345678.\u00DF",
     kWineIdnaReason},
    {"toascii.json", "ab--c.\u00DF", kWineIdnaReason},
    {"toascii.json", "a\u2020--", kWineIdnaReason},
    {"toascii.json", "x-.\u00DF", kWineIdnaReason},
    {"toascii.json", "x..\u00DF", kWineIdnaReason},
    {"toascii.json", "x01234567890123456789012345678901234567890123456789012345678901x.\u00DF",
     kWineIdnaReason},
    {"toascii.json", "x01234567890123456789012345678901234567890123456789012345678901\u2020",
     kWineIdnaReason},
    {"toascii.json", "xn--zca.\u00DF", kWineIdnaReason},
    {"toascii.json", "\u0646\u0627\u0645\u0647\u200C\u0627\u06CC", kWineIdnaReason},
    {"toascii.json", "\u064Aa", kWineIdnaReason},
    {"toascii.json", "\u0DC1\u0DCA\u200D\u0DBB\u0DD3", kWineIdnaReason},
    {"toascii.json", "fa\u00DF.de", kWineIdnaReason},
    {"toascii.json", "\u03B2\u03CC\u03BB\u03BF\u03C2.com", kWineIdnaReason},
    {"toascii.json", "\u0DC1\u0DCA\u200D\u0DBB\u0DD3.com", kWineIdnaReason},
    {"toascii.json", "\u0646\u0627\u0645\u0647\u200C\u0627\u06CC.com", kWineIdnaReason},
    {"toascii.json", "look\u180Eout.net", kWineIdnaReason},
    {"toascii.json", "look\u206Bout.net", kWineIdnaReason},
    {"toascii.json", "look\u05BEout.net", kWineIdnaReason},
    {"toascii.json", "\u04C0.com", kWineIdnaReason},
    {"toascii.json", "\U0002F868.com", kWineIdnaReason},
    {"toascii.json", "\u2183.com", kWineIdnaReason},
    {"toascii.json", "\u1E9E.com", kWineIdnaReason},
    {"toascii.json", "\u1E9E.foo.com", kWineIdnaReason},
    {"urltestdata.json", "https://fa\u00DF.ExAmPlE/", kWineIdnaReason},
#else
    {"toascii.json", "\u1E9E.com", kSharpSUnicode151Reason},
    {"toascii.json", "\u1E9E.foo.com", kSharpSUnicode151Reason},
    {"toascii.json", "\U0002F868.com", kCjkCompatibilityUnicode151Reason},
    {"toascii.json", "look\u180Eout.net", kIgnoredUnicode16Reason},
    {"toascii.json", "look\u206Bout.net", kIgnoredUnicode16Reason},
    {"toascii.json", "\u04C0.com", kMappedUnicode16Reason},
    {"toascii.json", "\u2183.com", kMappedUnicode16Reason},
#endif
};

const KnownDeviation* find_deviation(std::string_view file, std::string_view input) {
  const auto* it =
      std::find_if(std::begin(kKnownDeviations), std::end(kKnownDeviations),
                   [&](const KnownDeviation& d) { return d.file == file && d.input == input; });
  return it == std::end(kKnownDeviations) ? nullptr : it;
}

json load(std::string_view name) {
  std::ifstream file(std::string(VELMARIS_TEST_DATA_DIR) + "/wpt/" + std::string(name),
                     std::ios::binary);
  EXPECT_TRUE(file.good()) << "cannot open " << name;
  return json::parse(file);
}

using Differences = std::vector<std::string>;

void expect_equal(Differences& diffs, std::string_view what, std::string_view actual,
                  const std::string& expected) {
  if (actual != expected) {
    diffs.push_back(std::string(what) + ": got \"" + std::string(actual) + "\", want \"" +
                    expected + "\"");
  }
}

// The URL must survive the trip through its own serialization.
void check_round_trip(Differences& diffs, const Url& url) {
  const auto again = parse(url.href());
  if (!again) {
    diffs.push_back("href does not parse again: " + again.error().reason);
  } else if (!(*again == url)) {
    diffs.push_back("href parses to a different URL: " + std::string(again->href()));
  }
}

Differences check_url_case(const json& test) {
  Differences diffs;
  const std::string input = test.at("input").get<std::string>();
  const bool must_fail = test.value("failure", false);
  std::optional<Url> base;
  if (!test.at("base").is_null()) {
    auto parsed_base = parse(test.at("base").get<std::string>());
    if (!parsed_base) {
      // The URL constructor throws for a base that does not parse.
      if (!must_fail) diffs.push_back("base does not parse: " + parsed_base.error().reason);
      return diffs;
    }
    base = std::move(*parsed_base);
  }
  const auto url = parse(input, base ? &*base : nullptr);
  if (must_fail) {
    if (url) diffs.push_back("parses, as " + std::string(url->href()) + ", but must fail");
    // relativeTo names the kind of base the input needs: it must also fail against an opaque
    // path base unless any base will do.
    if (test.contains("relativeTo")) {
      const auto blank = parse("about:blank");
      const auto against_blank = parse(input, &*blank);
      const bool any_base = test.at("relativeTo") == "any-base";
      if (any_base && !against_blank) diffs.push_back("fails against about:blank");
      if (!any_base && against_blank) diffs.push_back("parses against about:blank");
    }
    return diffs;
  }
  if (!url) {
    diffs.push_back("fails (" + url.error().reason + ") but must parse");
    return diffs;
  }
  expect_equal(diffs, "href", url->href(), test.at("href"));
  expect_equal(diffs, "protocol", url->protocol(), test.at("protocol"));
  expect_equal(diffs, "username", url->username(), test.at("username"));
  expect_equal(diffs, "password", url->password(), test.at("password"));
  expect_equal(diffs, "host", url->host(), test.at("host"));
  expect_equal(diffs, "hostname", url->hostname(), test.at("hostname"));
  expect_equal(diffs, "port", url->port(), test.at("port"));
  expect_equal(diffs, "pathname", url->pathname(), test.at("pathname"));
  expect_equal(diffs, "search", url->search(), test.at("search"));
  expect_equal(diffs, "hash", url->hash(), test.at("hash"));
  if (test.contains("origin")) expect_equal(diffs, "origin", url->origin(), test.at("origin"));
  if (test.contains("searchParams")) {
    // URLSearchParams stringification: the query parsed and serialized again.
    const std::string params =
        serialize_form_urlencoded(parse_form_urlencoded(url->query().value_or("")));
    expect_equal(diffs, "searchParams", params, test.at("searchParams"));
  }
  check_round_trip(diffs, *url);
  return diffs;
}

Differences check_toascii_case(const json& test) {
  Differences diffs;
  const std::string input = test.at("input").get<std::string>();
  const auto url = parse("https://" + input + "/x");
  if (test.at("output").is_null()) {
    if (url) diffs.push_back("parses, with host " + std::string(url->host()) + ", but must fail");
    return diffs;
  }
  if (!url) {
    diffs.push_back("fails (" + url.error().reason + ") but must parse");
    return diffs;
  }
  const std::string output = test.at("output").get<std::string>();
  expect_equal(diffs, "host", url->host(), output);
  expect_equal(diffs, "hostname", url->hostname(), output);
  expect_equal(diffs, "pathname", url->pathname(), "/x");
  expect_equal(diffs, "href", url->href(), "https://" + output + "/x");
  return diffs;
}

Differences check_urlencoded_case(const json& test) {
  Differences diffs;
  const FormPairs actual = parse_form_urlencoded(test.at("input").get<std::string>());
  FormPairs expected;
  for (const auto& pair : test.at("output")) {
    expected.emplace_back(pair.at(0).get<std::string>(), pair.at(1).get<std::string>());
  }
  if (actual != expected) {
    std::string got;
    for (const auto& [name, value] : actual) got += "[" + name + "=" + value + "]";
    diffs.push_back("pairs: got " + got);
  }
  return diffs;
}

template <typename Check>
void run_file(std::string_view file, Check check) {
  const json cases = load(file);
  int passed = 0;
  int failed = 0;
  std::vector<const KnownDeviation*> seen;
  for (const json& test : cases) {
    if (test.is_string()) continue;  // a comment
    const std::string input = test.at("input").get<std::string>();
    const std::string where = "<" + input + ">" +
                              (test.contains("base") && !test.at("base").is_null()
                                   ? " against <" + test.at("base").get<std::string>() + ">"
                                   : std::string());
    const Differences diffs = check(test);
    if (const KnownDeviation* deviation = find_deviation(file, input)) {
      seen.push_back(deviation);
      EXPECT_FALSE(diffs.empty()) << file << " " << where
                                  << " now passes: remove it from the known deviations";
      continue;
    }
    if (diffs.empty()) {
      ++passed;
      continue;
    }
    ++failed;
    std::string message;
    for (const std::string& d : diffs) message += "\n  " + d;
    ADD_FAILURE() << file << " " << where << message;
  }
  // An entry whose case has left the data would stay in the list unnoticed.
  for (const KnownDeviation& deviation : kKnownDeviations) {
    if (deviation.file == file && std::find(seen.begin(), seen.end(), &deviation) == seen.end()) {
      ADD_FAILURE() << file << " <" << deviation.input
                    << "> is not in the data: remove it from the known deviations";
    }
  }
  std::cout << "[ wpt      ] " << file << ": " << passed << " passed, " << failed << " failed, "
            << seen.size() << " known deviations\n";
  // Grouped by reason, so that the output says what a newer IDNA library would change.
  for (auto first = seen.begin(); first != seen.end(); ++first) {
    const auto same_reason = [&](const KnownDeviation* d) { return d->reason == (*first)->reason; };
    if (std::any_of(seen.begin(), first, same_reason)) continue;
    std::cout << "[ wpt      ]  ";
    for (auto it = first; it != seen.end(); ++it) {
      if (same_reason(*it)) std::cout << " <" << (*it)->input << ">";
    }
    std::cout << ": " << (*first)->reason << "\n";
  }
}

TEST(UrlWpt, UrlTestData) { run_file("urltestdata.json", check_url_case); }

TEST(UrlWpt, ToAscii) { run_file("toascii.json", check_toascii_case); }

TEST(UrlWpt, UrlencodedParserData) {
  run_file("urlencoded-parser-data.json", check_urlencoded_case);
}

// Every URL of the data, changed through each mutator, must still parse back to itself.
TEST(UrlWpt, MutatorsKeepTheRoundTrip) {
  const json cases = load("urltestdata.json");
  int checked = 0;
  for (const json& test : cases) {
    if (test.is_string() || test.value("failure", false) || !test.at("base").is_null()) continue;
    const auto url = parse(test.at("input").get<std::string>());
    if (!url) continue;
    const std::string href(url->href());
    for (const std::string_view path : {"", "/", "//a/./b/../c", "x y/%2e%2E/C|/?#", "\\a\\..\\"}) {
      Url changed = *url;
      changed.set_pathname(path);
      Differences diffs;
      check_round_trip(diffs, changed);
      EXPECT_TRUE(diffs.empty()) << href << " with pathname \"" << path << "\": " << diffs.front();
    }
    for (const std::optional<std::string_view> query :
         {std::optional<std::string_view>{}, std::optional<std::string_view>{""},
          std::optional<std::string_view>{"a b#c'\xff"}}) {
      Url changed = *url;
      changed.set_query(query);
      changed.clear_fragment();
      Differences diffs;
      check_round_trip(diffs, changed);
      EXPECT_TRUE(diffs.empty()) << href << " with a new query: " << diffs.front();
    }
    ++checked;
  }
  EXPECT_GT(checked, 300);
}

}  // namespace
}  // namespace velmaris::url
