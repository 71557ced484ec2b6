#include "base/semver.h"

#include <algorithm>
#include <charconv>
#include <tuple>

namespace velmaris::base {

namespace {

bool is_identifier_char(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

bool is_all_digits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// <numeric identifier>: "0", or digits without a leading zero.
std::expected<std::uint64_t, std::string> parse_numeric(std::string_view text,
                                                        std::string_view what) {
  if (!is_all_digits(text)) return std::unexpected(std::string(what) + " is not a number");
  if (text.size() > 1 && text.front() == '0') {
    return std::unexpected(std::string(what) + " has a leading zero");
  }
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) {
    return std::unexpected(std::string(what) + " is too large");
  }
  return value;
}

// Dot-separated identifiers, none empty, each of [0-9A-Za-z-]. Numeric pre-release
// identifiers must not have leading zeros; build identifiers may.
std::expected<std::vector<std::string>, std::string> parse_identifiers(std::string_view text,
                                                                       bool pre_release) {
  std::vector<std::string> identifiers;
  const std::string_view what = pre_release ? "pre-release identifier" : "build identifier";
  while (true) {
    const auto dot = text.find('.');
    const std::string_view part = text.substr(0, dot);
    if (part.empty()) return std::unexpected("empty " + std::string(what));
    for (char c : part) {
      if (!is_identifier_char(c))
        return std::unexpected("invalid character in " + std::string(what));
    }
    if (pre_release && is_all_digits(part) && part.size() > 1 && part.front() == '0') {
      return std::unexpected("numeric pre-release identifier has a leading zero");
    }
    identifiers.emplace_back(part);
    if (dot == std::string_view::npos) return identifiers;
    text.remove_prefix(dot + 1);
  }
}

}  // namespace

// https://semver.org/spec/v2.0.0.html#backusnaur-form-grammar-for-valid-semver-versions
std::expected<SemVer, std::string> parse_semver(std::string_view text) {
  SemVer version;
  std::string_view core = text;
  std::string_view pre_release;
  std::string_view build;
  bool has_pre_release = false;
  bool has_build = false;
  if (const auto plus = core.find('+'); plus != std::string_view::npos) {
    build = core.substr(plus + 1);
    core = core.substr(0, plus);
    has_build = true;
  }
  if (const auto dash = core.find('-'); dash != std::string_view::npos) {
    pre_release = core.substr(dash + 1);
    core = core.substr(0, dash);
    has_pre_release = true;
  }

  std::uint64_t* const parts[] = {&version.major, &version.minor, &version.patch};
  const std::string_view names[] = {"major version", "minor version", "patch version"};
  for (std::size_t i = 0; i < 3; ++i) {
    const auto dot = core.find('.');
    if ((i < 2) == (dot == std::string_view::npos)) {
      return std::unexpected("expected major.minor.patch");
    }
    auto number = parse_numeric(core.substr(0, dot), names[i]);
    if (!number) return std::unexpected(number.error());
    *parts[i] = *number;
    core = dot == std::string_view::npos ? std::string_view() : core.substr(dot + 1);
  }

  if (has_pre_release) {
    auto identifiers = parse_identifiers(pre_release, true);
    if (!identifiers) return std::unexpected(identifiers.error());
    version.pre_release = std::move(*identifiers);
  }
  if (has_build) {
    auto identifiers = parse_identifiers(build, false);
    if (!identifiers) return std::unexpected(identifiers.error());
    version.build = std::move(*identifiers);
  }
  return version;
}

std::string to_string(const SemVer& version) {
  std::string text = std::to_string(version.major) + "." + std::to_string(version.minor) + "." +
                     std::to_string(version.patch);
  const auto join = [&text](char lead, const std::vector<std::string>& identifiers) {
    for (std::size_t i = 0; i < identifiers.size(); ++i) {
      text += i == 0 ? lead : '.';
      text += identifiers[i];
    }
  };
  join('-', version.pre_release);
  join('+', version.build);
  return text;
}

namespace {

// 11.4.1-3: numeric identifiers compare numerically, alphanumeric ones in ASCII order, and a
// numeric identifier has lower precedence than an alphanumeric one.
std::weak_ordering compare_identifier(const std::string& a, const std::string& b) {
  const bool a_numeric = is_all_digits(a);
  const bool b_numeric = is_all_digits(b);
  if (a_numeric && b_numeric) {
    // Without leading zeros, the longer number is the larger one; this also holds for numbers
    // beyond 64 bits.
    if (a.size() != b.size()) return a.size() <=> b.size();
    return a.compare(b) <=> 0;
  }
  if (a_numeric != b_numeric)
    return a_numeric ? std::weak_ordering::less : std::weak_ordering::greater;
  return a.compare(b) <=> 0;
}

}  // namespace

std::weak_ordering compare_precedence(const SemVer& a, const SemVer& b) {
  // 11.2: major, minor and patch, numerically.
  if (const auto order =
          std::tie(a.major, a.minor, a.patch) <=> std::tie(b.major, b.minor, b.patch);
      order != 0) {
    return order;
  }
  // 11.3: a pre-release version has lower precedence than the normal version.
  if (a.pre_release.empty() && b.pre_release.empty()) return std::weak_ordering::equivalent;
  if (a.pre_release.empty()) return std::weak_ordering::greater;
  if (b.pre_release.empty()) return std::weak_ordering::less;
  // 11.4: identifier by identifier; 11.4.4: a larger set wins when all before are equal.
  const auto common = std::min(a.pre_release.size(), b.pre_release.size());
  for (std::size_t i = 0; i < common; ++i) {
    if (const auto order = compare_identifier(a.pre_release[i], b.pre_release[i]); order != 0) {
      return order;
    }
  }
  return a.pre_release.size() <=> b.pre_release.size();
}

}  // namespace velmaris::base
