#include "update/accepted_record.h"

#include <charconv>

namespace velmaris::update {

std::string format_accepted_record(const AcceptedFeed& accepted) {
  return base::to_string(accepted.version) + "\n" +
         std::to_string(accepted.published.time_since_epoch().count()) + "\n";
}

std::optional<AcceptedFeed> parse_accepted_record(std::string_view text) {
  if (text.size() > max_accepted_record_bytes || !text.ends_with('\n')) return std::nullopt;
  text.remove_suffix(1);
  const auto newline = text.find('\n');
  if (newline == std::string_view::npos) return std::nullopt;
  auto version = base::parse_semver(text.substr(0, newline));
  if (!version) return std::nullopt;
  const auto seconds_text = text.substr(newline + 1);
  long long seconds = 0;
  const auto [end, error] =
      std::from_chars(seconds_text.data(), seconds_text.data() + seconds_text.size(), seconds);
  if (error != std::errc() || end != seconds_text.data() + seconds_text.size() || seconds < 0) {
    return std::nullopt;
  }
  return AcceptedFeed{std::move(*version), std::chrono::sys_seconds(std::chrono::seconds(seconds))};
}

}  // namespace velmaris::update
