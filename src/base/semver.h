// Semantic Versioning 2.0.0 (https://semver.org/spec/v2.0.0.html): parsing and formatting.
#pragma once

#include <compare>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace velmaris::base {

struct SemVer {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre_release;
  std::vector<std::string> build;
  friend bool operator==(const SemVer&, const SemVer&) = default;
};

[[nodiscard]] std::expected<SemVer, std::string> parse_semver(std::string_view text);
// "major.minor.patch", then "-" and the pre-release identifiers joined by ".", then "+" and the
// build metadata joined by ".".
[[nodiscard]] std::string to_string(const SemVer& version);

// Precedence (https://semver.org/spec/v2.0.0.html#spec-item-11): build metadata is ignored, so
// two versions that differ only in it are equivalent, not equal.
[[nodiscard]] std::weak_ordering compare_precedence(const SemVer& a, const SemVer& b);

}  // namespace velmaris::base
