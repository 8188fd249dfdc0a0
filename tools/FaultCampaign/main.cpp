// kr70-fault-campaign: runs the fault campaign (FaultCampaign.h) through the
// DTM library and prints every case that did not survive, then the table of
// cases and survivors by fault kind and phase. Exit code 0 when every case
// survived, 1 otherwise, 2 for a wrong command line or a set-up failure.
#include "tools/FaultCampaign/FaultCampaign.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <algorithm>

namespace
{
void Usage()
{
    std::puts("usage: kr70-fault-campaign [--phase NAME]... [--fault NAME]... [--every N] [--all-cases]\n"
              "  --phase NAME  connect, upload, download, zero, dac (default: all)\n"
              "  --fault TEXT  only the fault kinds whose name contains TEXT (default: all)\n"
              "  --every N     only every N-th exchange of a phase, with the first and the last\n"
              "  --all-cases   print every case, not only those that did not survive");
}
} // namespace

int main(int argc, char** argv)
{
    std::vector<campaign::Phase> phases;
    // Parts of names, matched with find: "busy" selects both "busy once" and "busy always", and a
    // fault is taken if it matches at least one entry.
    std::vector<std::string> faultNames;
    // 1 takes every exchange. Zero, a negative number or a word without digits, which atoi turns
    // into 0, is raised to 1 below.
    int every = 1;
    bool allCases = false;
    for (int i = 1; i < argc; ++i)
    {
        const std::string argument = argv[i];
        // An option that needs a value but stands last matches none of its branches and ends in
        // the usage text with exit code 2.
        const bool hasValue = i + 1 < argc;
        if (argument == "--phase" && hasValue)
        {
            // Advances past the value, so the loop does not read it as an option. Phases run in
            // the order given, and one named twice runs twice.
            const std::string name = argv[++i];
            if (name == "connect")
                phases.push_back(campaign::Phase::Connect);
            else if (name == "upload")
                phases.push_back(campaign::Phase::Upload);
            else if (name == "download")
                phases.push_back(campaign::Phase::Download);
            else if (name == "zero")
                phases.push_back(campaign::Phase::ZeroTrim);
            else if (name == "dac")
                phases.push_back(campaign::Phase::DacTrim);
            else
            {
                Usage();
                return 2;
            }
        }
        else if (argument == "--fault" && hasValue)
            faultNames.push_back(argv[++i]);
        else if (argument == "--every" && hasValue)
            every = std::max(1, std::atoi(argv[++i]));
        else if (argument == "--all-cases")
            allCases = true;
        else
        {
            Usage();
            // Asking for help is not an error, so only this unknown-looking argument returns 0.
            return argument == "--help" ? 0 : 2;
        }
    }
    if (phases.empty())
        phases = campaign::AllPhases();
    std::vector<campaign::FaultCase> faults;
    for (const campaign::FaultCase& fault : campaign::AllFaults())
    {
        // Without a --fault option every fault is chosen. The loop keeps the order of AllFaults,
        // whatever the order on the command line.
        bool chosen = faultNames.empty();
        for (const std::string& name : faultNames)
            chosen = chosen || fault.name.find(name) != std::string::npos;
        if (chosen)
            faults.push_back(fault);
    }

    // The inner scope has the campaign destroyed before the libraries it refers to, since locals
    // go in reverse order, and both are gone before main returns.
    int exitCode = 0;
    {
        campaign::LibrarySetup libraries;
        if (!libraries.Failure().empty())
        {
            std::fprintf(stderr, "kr70-fault-campaign: %s\n", libraries.Failure().c_str());
            return 2;
        }
        auto device = std::make_shared<hartsim::SimulatedTransmitter>();
        campaign::FaultCampaign run(libraries, device);
        // Called as each case finishes; the flush makes a failure visible during a long run even
        // when the output goes to a pipe or file.
        const auto results = run.Run(phases, faults, every, [&](const campaign::CaseResult& result) {
            if (result.survived && !allCases)
                return;
            std::printf("%-9s %-22s exchange %3d (command %3d): %s\n", campaign::PhaseName(result.phase),
                        result.fault.c_str(), result.exchange, result.command,
                        result.survived ? "survived" : result.why.c_str());
            std::fflush(stdout);
        });
        std::printf("\n%s", campaign::FaultCampaign::Table(results).c_str());
        // The results include the sound runs and releases, so a phase that could not be recorded
        // or a bad release also gives exit code 1.
        for (const auto& result : results)
            if (!result.survived)
                exitCode = 1;
    }
    return exitCode;
}
