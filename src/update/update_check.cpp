#include "update/update_check.h"

#include <fstream>
#include <iterator>
#include <string>

#include "update/accepted_record.h"
#include "update/fetch.h"

namespace velmaris::update {
namespace {

std::optional<AcceptedFeed> read_accepted(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string text(max_accepted_record_bytes + 1, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(in.gcount()));
  return parse_accepted_record(text);
}

// Replaced whole: the record is written beside its place and renamed over it, so a reader never
// sees half of one.
Status write_accepted(const std::filesystem::path& path, const AcceptedFeed& accepted) {
  std::error_code error;
  std::filesystem::create_directories(path.parent_path(), error);
  auto temporary = path;
  temporary += ".new";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << format_accepted_record(accepted);
    if (!out.flush()) return fail("could not write " + temporary.string());
  }
  std::filesystem::rename(temporary, path, error);
  if (error) return fail("could not replace " + path.string() + ": " + error.message());
  return {};
}

}  // namespace

Result<CheckOutcome> run_update_check(const UpdateSource& source) {
  if (!address_allowed(source.feed_address, source.transport)) {
    return fail("the feed's address is not https: " + std::string(source.feed_address.href()));
  }
  auto feed_bytes = fetch_bytes(source.feed_address, feed_json_limits.max_bytes);
  if (!feed_bytes) return std::unexpected(feed_bytes.error());
  auto signature = fetch_bytes(source.signature_address, max_signature_bytes);
  if (!signature) return std::unexpected(signature.error());
  if (auto verified = verify_release_signature(*feed_bytes, *signature, source.keys); !verified) {
    return fail("the feed is dropped: " + verified.error().message);
  }
  auto feed = parse_release_feed(
      std::string_view(reinterpret_cast<const char*>(feed_bytes->data()), feed_bytes->size()));
  if (!feed) return fail("the feed is dropped: " + feed.error().reason);

  const auto accepted = read_accepted(source.accepted_record);
  const auto decision = decide(*feed, source.own_version, accepted, source.transport);
  if (!decision.take) return NotTaken{feed->version, decision.reason};
  // Remembered before the download, so that an older feed is refused from now on even when
  // this setup never arrives.
  if (auto written = write_accepted(source.accepted_record, {feed->version, feed->published});
      !written) {
    return std::unexpected(written.error());
  }
  auto staged = stage_setup(*feed, source.staging_folder);
  if (!staged) return std::unexpected(staged.error());
  if (const auto* broken = std::get_if<Broken>(&*staged)) return *broken;
  return Ready{feed->version, std::get<Staged>(*staged).setup};
}

}  // namespace velmaris::update
