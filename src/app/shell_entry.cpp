// The shell as a library, loaded by the Linux launcher (launcher_linux.cpp) once it knows this
// copy is going to run. Its only exported symbol.
#include "app/startup.h"

extern "C" [[gnu::visibility("default")]] void velmaris_run_shell() {
  velmaris::app::run_application();
}
