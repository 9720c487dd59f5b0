// Running an operating-system command line from the desk: the line goes to the
// system's command processor (/bin/sh -c) in the station's current directory, and
// it gets the real terminal for the length of the run (the display is suspended and
// taken back afterwards).
//
// With a pause text, the operator reads what the command wrote before the desk's
// screen comes back: the text is written on a new line after the command's output
// and a key is waited for (up to pauseSeconds), in the screen's current colour. The
// terminal is cleared before the command runs. A display without a terminal shows
// the text on row 24 instead and the wait goes through the station's keyboard.
#pragma once

#include <string>

namespace virivu::runtime {

class Session;

// The command's exit status; -1 when it could not be started or did not exit.
int runCommandLine(Session& s, const std::string& line, const std::string& pauseText = {},
                   double pauseSeconds = 0);

}  // namespace virivu::runtime
