// The test frame's command line: its options, their defaults from the build
// and the usage text. A wrong command line is reported on stderr with the
// usage and ends the process with exit code 2; --help prints the usage on
// stdout and ends it with 0.
#pragma once

#include "TestFrame.h"

namespace testframe
{

// The run's options from the command line (argv[1] on).
TestFrameOptions ParseCommandLine(int argc, char** argv);

} // namespace testframe
