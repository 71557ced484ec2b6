// An opener that records what the shell hands it, for logic tests.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "page/opener.h"

namespace velmaris::testing {

class RecordingOpener final : public page::OpenerPlugin {
 public:
  Status open_externally(std::string_view address) override {
    opened.emplace_back(address);
    if (fail_calls) return fail("no handler");
    return {};
  }
  Status reveal_in_folder(const std::filesystem::path& path) override {
    revealed.push_back(path);
    if (fail_calls) return fail("path doesn't exist");
    return {};
  }

  std::vector<std::string> opened;
  std::vector<std::filesystem::path> revealed;
  bool fail_calls = false;
};

}  // namespace velmaris::testing
