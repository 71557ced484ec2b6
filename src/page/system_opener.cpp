// The platform's opener: the portable service carrying out its requests through this
// platform's hand-over functions. Part of the platform library, since those live there.
#include "page/opener.h"

namespace velmaris::page {
namespace {

class SystemOpener final : public OpenerPlugin {
 public:
  Status open_externally(std::string_view address) override { return open_with_system(address); }
  Status reveal_in_folder(const std::filesystem::path& path) override {
    return reveal_with_system(path);
  }
};

}  // namespace

std::unique_ptr<OpenerPlugin> make_opener_plugin() { return std::make_unique<SystemOpener>(); }

}  // namespace velmaris::page
