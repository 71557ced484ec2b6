// One function of a library loaded by its path.
#pragma once

#include <dlfcn.h>

#include <filesystem>

#include "base/error.h"

namespace velmaris::base::posix {

// Loads the library at `path` with `flags` (RTLD_NOW and the like) and finds `name` in it; an
// error with the dynamic loader's reason when either fails. A library that was loaded stays
// loaded: what it has initialised may be in use by then.
[[nodiscard]] inline Result<void*> library_function(const std::filesystem::path& path,
                                                    const char* name, int flags) {
  void* library = ::dlopen(path.c_str(), flags);
  void* function = library != nullptr ? ::dlsym(library, name) : nullptr;
  if (function == nullptr) {
    const char* cause = ::dlerror();
    return fail(cause != nullptr ? cause : path.native());
  }
  return function;
}

}  // namespace velmaris::base::posix
