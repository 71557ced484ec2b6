// Runs one try of the updater's staging under Wine against the test's release server:
//   update_download_probe URL FOLDER SIZE SHA256
// prints "staged", "broken <bytes kept>" or "refused: <reason>".
#include <cstdio>
#include <string>
#include <variant>

#include "update/staging.h"

int main(int argc, char** argv) {
  using namespace velmaris;
  if (argc != 5) return 2;
  update::ReleaseFeed feed;
  auto address = url::parse(argv[1]);
  if (!address) return 2;
  feed.setup_address = *address;
  feed.size = std::stoull(argv[3]);
  const std::string digest = argv[4];
  if (digest.size() != 64) return 2;
  for (std::size_t i = 0; i < 32; ++i) {
    feed.sha256[i] = static_cast<std::uint8_t>(std::stoul(digest.substr(2 * i, 2), nullptr, 16));
  }
  const auto outcome = update::stage_setup(feed, argv[2]);
  if (!outcome) {
    std::printf("refused: %s\n", outcome.error().message.c_str());
  } else if (std::holds_alternative<update::Staged>(*outcome)) {
    std::puts("staged");
  } else {
    std::printf("broken %llu\n",
                static_cast<unsigned long long>(std::get<update::Broken>(*outcome).have));
  }
  return 0;
}
