// A fresh folder under the system's temporary folder (or another), removed again at the end; for
// tests and benchmarks that work on real files.
#pragma once

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <string_view>
#include <system_error>

namespace velmaris::testing {

class TempFolder {
 public:
  explicit TempFolder(std::string_view prefix = "velmaris-test-",
                      const std::filesystem::path& base = std::filesystem::temp_directory_path()) {
    std::random_device random;
    path_ = base / (std::string(prefix) + std::to_string(random()));
    std::filesystem::create_directories(path_);
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  [[nodiscard]] const std::filesystem::path& path() const { return path_; }
  void add_file(const std::filesystem::path& name) const { std::ofstream(path_ / name) << "taken"; }
  void add_folder(const std::filesystem::path& name) const {
    std::filesystem::create_directory(path_ / name);
  }

 private:
  std::filesystem::path path_;
};

}  // namespace velmaris::testing
