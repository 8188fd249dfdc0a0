// The test frame's command line: its options, their defaults from the build
// and the usage text.
//
// ParseCommandLine(arguments) is a pure function of the arguments (no
// output, no exit, no file touched; any thread): what the command line asks
// for, the options, or why it is refused. The (argc, argv) form is main's:
// a wrong command line is reported on stderr with the usage and ends the
// process with exit code 2; --help prints the usage on stdout and ends it
// with 0.
#pragma once

#include "TestFrameOptions.h"

#include <string>
#include <vector>

namespace testframe
{

struct CommandLine
{
    enum class Action
    {
        Run,    // run with `options`
        Help,   // print the usage
        Refuse, // a wrong command line: `refusal` says why (exit code 2)
    } action = Action::Run;
    TestFrameOptions options;
    std::string refusal;
};

// The command line from its arguments (argv[1] on).
CommandLine ParseCommandLine(const std::vector<std::string>& arguments);
// The usage text with the build's defaults.
std::string UsageText();
// Why the text of --tag cannot serve (a control character, shown escaped);
// empty when it can.
std::string CheckTagText(const std::string& tag);

// The run's options from the command line (argv[1] on); ends the process on
// --help or a wrong command line.
TestFrameOptions ParseCommandLine(int argc, char** argv);

} // namespace testframe
