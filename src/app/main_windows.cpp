// The Windows entry point. wmain (with -municode) so the C runtime never narrows the command
// line through the ANSI code page; the program reads its arguments itself as UTF-16.
#include "app/startup.h"

int wmain() { velmaris::app::run_application(); }
