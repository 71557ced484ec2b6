// Runs the updater's CNG checks on files the test made with openssl:
//   update_signature_probe verify FEED SIGNATURE KEY...   (KEY: 64 bytes X || Y)
//   update_signature_probe sha256 FILE
// prints "verified", "refused: <reason>" or the digest in hex.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "update/release_signature.h"
#include "update/sha256.h"

namespace {

std::vector<std::uint8_t> read_file(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

int main(int argc, char** argv) {
  using namespace velmaris::update;
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "verify" && argc >= 4) {
    std::vector<P256PublicKey> keys;
    for (int i = 4; i < argc; ++i) {
      const auto bytes = read_file(argv[i]);
      P256PublicKey key{};
      if (bytes.size() != key.size()) return 2;
      std::copy(bytes.begin(), bytes.end(), key.begin());
      keys.push_back(key);
    }
    const auto verified = verify_release_signature(read_file(argv[2]), read_file(argv[3]), keys);
    if (verified) {
      std::puts("verified");
    } else {
      std::printf("refused: %s\n", verified.error().message.c_str());
    }
    return 0;
  }
  if (mode == "sha256" && argc == 3) {
    auto hasher = Sha256::create();
    if (!hasher) return 3;
    const auto bytes = read_file(argv[2]);
    // In two pieces, as a download arrives.
    const std::span<const std::uint8_t> all(bytes);
    if (!hasher->add(all.first(all.size() / 2)) || !hasher->add(all.subspan(all.size() / 2))) {
      return 3;
    }
    const auto digest = hasher->finish();
    if (!digest) return 3;
    for (const auto byte : *digest) std::printf("%02x", byte);
    std::puts("");
    return 0;
  }
  return 2;
}
