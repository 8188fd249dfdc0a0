// kr70-testframe: runs the KR70 DTM through an FDT frame's life cycle on the
// console. See TestFrame.h for what it does and prints.
//
//   kr70-testframe [--dtm FILE] [--work FOLDER] [--schemas FOLDER] [--fdt 1.2|1.2.1] [--tag TAG]
//                  [--trace FILE] [--method NAME [--answer ANSWER]...] [--list-methods]
//                  [--ui online|offline [--snapshot FILE.svg]] [--online-ui FILE] [--offline-ui FILE]
//
// Every option with a value takes it as the next argument or after '='
// (--work=FOLDER), never an empty one.
//
// Exit code: 0 when every step answered as a frame expects, 1 when one did
// not (the reason is printed; files and folders the options name are checked
// before the device is touched) or the run was interrupted (Ctrl-C, SIGTERM,
// SIGHUP), 2 for a wrong command line (an output file that is one of the
// run's own files and a system tag too long for a file name among it).
#include "CommandLine.h"
#include "TestFrame.h"

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    // First of all: from here to the process's end Ctrl-C, SIGTERM and
    // SIGHUP end the run in order (one that comes before the run starts ends
    // it at its first step; one after the summary changes nothing), and a
    // closed output or a file past its size limit does not end it. Never
    // destroyed: the handling stays until the process has ended.
    static testframe::CInterruptGuard* const interrupts = new testframe::CInterruptGuard;
    (void)interrupts;
    const testframe::TestFrameOptions options = testframe::ParseCommandLine(argc, argv);

    testframe::CConsole console;
    int exitCode = 0;
    {
        testframe::CTestFrame frame(options, console);
        exitCode = frame.Run();
    }
    if (console.WriteError() != 0)
        std::fprintf(stderr,
                     "kr70-testframe: the output could not be written (%s); the run went on to its end: %s\n",
                     std::strerror(console.WriteError()), exitCode == 0 ? "success" : "FAILED");
    // An interrupt from here on changes nothing: the exit code is the summary's.
    return exitCode;
}
