/*
 * Brings the setup a feed names into a folder and checks it there against the feed's digest.
 * stage_setup first looks for a finished setup, then clears the folder, downloads into a file
 * named by the digest, and has next_transfer_step choose what becomes of it. The folder is the
 * only state between calls: a partial file lets a later call go on where one broke off, and a
 * marker file named by the digest records a finished staging.
 */
#include "update/staging.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <span>
#include <string>

#include "update/fetch.h"
#include "update/sha256.h"
#include "update/transfer_plan.h"

namespace velmaris::update {
namespace {

std::string hex(std::span<const std::uint8_t> bytes) {
  constexpr std::string_view digits = "0123456789abcdef";
  std::string out;
  for (const auto byte : bytes) {
    out += digits[byte >> 4];
    out += digits[byte & 15];
  }
  return out;
}

// The download and the staged setup carry the digest they are for, so a file of another
// feed is never continued or taken.
std::string partial_name(const ReleaseFeed& feed) { return hex(feed.sha256) + ".partial"; }
std::string digest_name(const ReleaseFeed& feed) { return hex(feed.sha256) + ".staged"; }

Result<Sha256Digest> digest_of(const std::filesystem::path& path) {
  auto hasher = Sha256::create();
  if (!hasher) return std::unexpected(hasher.error());
  std::ifstream in(path, std::ios::binary);
  std::array<char, 64 * 1024> buffer{};
  while (in) {
    in.read(buffer.data(), buffer.size());
    // The last read usually comes up short and puts the stream in a failed state, yet its bytes
    // count: 100000 bytes arrive as 65536 and then 34464.
    const auto got = static_cast<std::size_t>(in.gcount());
    if (got == 0) break;
    if (auto added =
            hasher->add(std::span(reinterpret_cast<const std::uint8_t*>(buffer.data()), got));
        !added) {
      return std::unexpected(added.error());
    }
  }
  if (in.bad()) return fail("could not read " + path.string());
  return hasher->finish();
}

// Everything in the folder but `keep`: one setup is staged at a time.
void remove_all_but(const std::filesystem::path& folder, std::initializer_list<std::string> keep) {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    const auto name = entry.path().filename().string();
    if (std::find(keep.begin(), keep.end(), name) == keep.end()) {
      std::filesystem::remove(entry.path(), error);
    }
  }
}

}  // namespace

std::optional<std::filesystem::path> staged_setup(const ReleaseFeed& feed,
                                                  const std::filesystem::path& folder) {
  std::error_code error;
  const auto setup = folder / staged_setup_name;
  // The marker alone is not enough: the setup must also be there at the feed's size. file_size
  // reports a missing file through `error`.
  if (std::filesystem::exists(folder / digest_name(feed), error) &&
      std::filesystem::file_size(setup, error) == feed.size && !error) {
    return setup;
  }
  return std::nullopt;
}

Result<StageOutcome> stage_setup(const ReleaseFeed& feed, const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) return fail("could not create " + folder.string() + ": " + error.message());
  if (auto setup = staged_setup(feed, folder)) return Staged{*setup};
  // An older setup and its marker go as well, leaving just the partial file that this download can
  // continue.
  remove_all_but(folder, {partial_name(feed)});

  const auto partial = folder / partial_name(feed);
  auto fetched = fetch_into_file(feed.setup_address, partial, feed.size);
  if (!fetched) {
    // A setup that announces more bytes than the feed is not what the feed says.
    std::filesystem::remove(partial, error);
    return std::unexpected(fetched.error());
  }
  TransferState state{
      .have = fetched->have, .expected = feed.size, .server_resumed = fetched->server_resumed};
  // Only a complete file is hashed; the digest of a part could not match the feed's.
  if (state.have == state.expected) {
    auto digest = digest_of(partial);
    if (!digest) return std::unexpected(digest.error());
    state.digest_matches = *digest == feed.sha256;
  }
  switch (next_transfer_step(state)) {
    case TransferStep::keep: {
      const auto setup = folder / staged_setup_name;
      // Both names are in one folder, so this needs no copying. If the program ends before the
      // marker is written, the next call finds no marker, removes this setup and downloads it
      // again.
      std::filesystem::rename(partial, setup, error);
      if (error) return fail("could not stage the setup: " + error.message());
      // Written last: its presence says the setup beside it is whole and verified.
      std::ofstream(folder / digest_name(feed)).put('\n');
      return Staged{setup};
    }
    case TransferStep::drop:
      std::filesystem::remove(partial, error);
      return fail("the setup's SHA-256 is not the feed's");
    case TransferStep::start_over:
      std::filesystem::remove(partial, error);
      return Broken{0};
    case TransferStep::resume:
      // The partial file stays, and the next call asks for the bytes from its end on.
      return Broken{state.have};
  }
  return Broken{state.have};
}

}  // namespace velmaris::update
