// Some platform failures at start-up are reported only as a fatal message, after which the
// platform library aborts the process (Qt: no display, no platform plug-in, no web-engine
// helper). While start-up is under way such a message ends the process through the program's
// own stop instead, so the user reads one line of ours and no core dump is written.
#pragma once

#include <string>

namespace velmaris::toolkit {

// From now on a fatal message stops the process with `prefix` followed by a one-line
// description. Other messages are held back meanwhile, so that a failed start-up prints the
// stop line alone; a later call only changes the prefix.
void stop_on_fatal_messages(std::string prefix);

// Start-up is over: fatal messages take the platform's own course again, and the messages
// held back are written as the platform would have written them.
void restore_fatal_messages();

}  // namespace velmaris::toolkit
