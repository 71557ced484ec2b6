// The shell linked into one program, without the launcher's early claim of the single instance
// (the Linux program is launcher_linux.cpp). The test variants of the program with other
// app-origin texts are built from this.
#include "app/startup.h"

int main() { velmaris::app::run_application(); }
