#include <windows.h>

#include "app/link_for_next_start.h"
#include "base/win32/handles.h"
#include "base/win32/wide_text.h"

namespace velmaris::app {

// The setup holds a named mutex while it runs; opening it only asks whether it exists
// (https://learn.microsoft.com/windows/win32/api/synchapi/nf-synchapi-openmutexw).
bool update_setup_running(std::string_view identifier) {
  const auto name = base::win32::to_wide(update_setup_object_name(identifier));
  const base::win32::UniqueHandle mutex(OpenMutexW(SYNCHRONIZE, FALSE, name.c_str()));
  return mutex != nullptr;
}

}  // namespace velmaris::app
