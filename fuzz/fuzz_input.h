// Shared helpers of the fuzz targets: copy the input into exact-size heap buffers so that an
// over-read past a piece is caught by AddressSanitizer, and cut it into pieces at NUL bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace velmaris::fuzz {

// Holds one exact-size copy of the bytes.
class ExactBuffer {
 public:
  ExactBuffer(const std::uint8_t* data, std::size_t size)
      : bytes_(std::make_unique<char[]>(size)), size_(size) {
    if (size != 0) std::memcpy(bytes_.get(), data, size);
  }
  [[nodiscard]] std::string_view view() const { return {bytes_.get(), size_}; }

 private:
  std::unique_ptr<char[]> bytes_;
  std::size_t size_;
};

// The pieces between NUL bytes, each its own string.
[[nodiscard]] inline std::vector<std::string> split_at_nul(std::string_view bytes) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  while (true) {
    const auto nul = bytes.find('\0', start);
    pieces.emplace_back(bytes.substr(start, nul == std::string_view::npos ? nul : nul - start));
    if (nul == std::string_view::npos) return pieces;
    start = nul + 1;
  }
}

// Breaks the run with a message libFuzzer reports as a crash, input saved.
[[noreturn]] inline void invariant_broken(const char* what) {
  __builtin_printf("invariant broken: %s\n", what);
  std::abort();
}

}  // namespace velmaris::fuzz
