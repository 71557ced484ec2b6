#include <dlfcn.h>

#include <filesystem>

#include "base/posix/library_function.h"
#include "toolkit/qt/qt_engine_library.h"

namespace velmaris::toolkit::qt {

namespace {

Result<std::filesystem::path> own_folder() {
  Dl_info info{};
  if (::dladdr(reinterpret_cast<const void*>(&load_engine), &info) == 0 ||
      info.dli_fname == nullptr) {
    return fail("the shell's own library is not known to the dynamic loader");
  }
  std::error_code error;
  const auto own = std::filesystem::canonical(info.dli_fname, error);
  if (error) return fail(std::string("the shell's own path: ") + error.message());
  return own.parent_path();
}

}  // namespace

Result<std::unique_ptr<QtEngine>> load_engine(const std::string& identifier,
                                              const PageBridge& bridge) {
  const auto folder = own_folder();
  if (!folder) return std::unexpected(folder.error());
  const auto path = *folder / kQtEngineLibraryName;
  // Never closed (RTLD_NODELETE): unloading Qt WebEngine while the process runs on is not
  // supported.
  const auto entry = base::posix::library_function(path, kQtEngineEntryName,
                                                   RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (!entry) return fail("cannot load the web engine: " + entry.error().message);
  return std::unique_ptr<QtEngine>(reinterpret_cast<QtEngineEntry>(*entry)(identifier, bridge));
}

}  // namespace velmaris::toolkit::qt
