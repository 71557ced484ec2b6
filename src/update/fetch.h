// Fetching the release feed and the setup over HTTP(S). Windows fetches with WinHTTP.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "base/error.h"
#include "url/url.h"

namespace velmaris::update {

// The whole body of `address`; more than `max_bytes` is an error, and the rest is never read.
// Redirects are not followed: the feed and its signature are at the addresses the program knows.
[[nodiscard]] Result<std::vector<std::uint8_t>> fetch_bytes(const url::Url& address,
                                                            std::size_t max_bytes);

struct PartialFetch {
  std::uint64_t have = 0;      // bytes in the file afterwards
  bool server_resumed = true;  // a range was asked for and answered with 206
};

// Appends the body of `address` to `partial` up to `total` bytes in all, asking for the bytes
// from the file's size on when it is not empty. A server that answers with the whole body (200)
// has the file started over. A broken transfer is no error: `have` says how far it came. Never
// reads past `total`, and refuses a body whose announced length would go past it.
[[nodiscard]] Result<PartialFetch> fetch_into_file(const url::Url& address,
                                                   const std::filesystem::path& partial,
                                                   std::uint64_t total);

}  // namespace velmaris::update
