// A sample of the fault campaign (tools/FaultCampaign) through the DTM
// library: a few faults at chosen exchanges of each phase, each checked as the
// campaign checks it (bounded calls and end, the truth of the result, the data
// set unchanged by a failure, no fixed current left, a clean retry, a bounded
// release that leaves no object). The whole campaign runs with
// tools/run-fault-campaign.sh.
#include "tools/FaultCampaign/FaultCampaign.h"

#include "tools/HartSimulator/SimulatedTransmitter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>

namespace
{
using campaign::Phase;

const campaign::LibrarySetup& Libraries()
{
    static const campaign::LibrarySetup setup;
    return setup;
}

struct Sample
{
    const char* fault;
    int exchange; // -1: the last exchange of the phase
};

struct PhaseSample
{
    Phase phase;
    std::vector<Sample> cases;
};

void PrintTo(const PhaseSample& sample, std::ostream* out)
{
    *out << campaign::PhaseName(sample.phase);
    for (const Sample& c : sample.cases)
        *out << ", " << c.fault << " at " << c.exchange;
}

std::string Name(const ::testing::TestParamInfo<PhaseSample>& info)
{
    std::string name = campaign::PhaseName(info.param.phase);
    name.erase(std::remove(name.begin(), name.end(), ' '), name.end());
    return name;
}

class FaultCampaignSample : public ::testing::TestWithParam<PhaseSample>
{
};

TEST_P(FaultCampaignSample, EachFaultIsRiddenOutOrReportedAndACleanRetrySucceeds)
{
    const campaign::LibrarySetup& libraries = Libraries();
    ASSERT_EQ(libraries.Failure(), "");
    const PhaseSample& sample = GetParam();
    auto device = std::make_shared<hartsim::SimulatedTransmitter>();
    campaign::FaultCampaign run(libraries, device);
    const std::vector<int> exchanges = run.Exchanges(sample.phase);
    ASSERT_FALSE(exchanges.empty()) << run.Failure();
    const auto faults = campaign::AllFaults();
    for (const Sample& c : sample.cases)
    {
        const auto fault = std::find_if(faults.begin(), faults.end(),
                                        [&](const campaign::FaultCase& f) { return f.name == c.fault; });
        ASSERT_NE(fault, faults.end()) << c.fault;
        const int exchange = c.exchange < 0 ? static_cast<int>(exchanges.size()) - 1 : c.exchange;
        ASSERT_LT(exchange, static_cast<int>(exchanges.size()));
        const campaign::CaseResult result = run.RunCase(sample.phase, *fault, exchange);
        EXPECT_TRUE(result.survived) << c.fault << " at exchange " << exchange << " (command " << result.command
                                     << "): " << result.why;
    }
    EXPECT_EQ(run.EndPhase(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Phases, FaultCampaignSample,
    ::testing::Values(
        PhaseSample{Phase::Connect, {{"no answer", 0}, {"garbage", 0}, {"delay 100 ms", 0}}},
        PhaseSample{Phase::Upload,
                    {{"busy once", 0}, {"busy once", 7}, {"status 0x40", -1}, {"no answer", 1}, {"delay 100 ms", 3},
                     {"response code 2", -1}, {"communication error", 8}, {"extra data bytes", 3},
                     {"no data bytes", 1}, {"no data bytes", 3}, {"no data bytes", 19}}},
        PhaseSample{Phase::Download,
                    {{"busy once", 10}, {"response code 8", 1}, {"lost reply", 1}, {"lost reply", -1}}},
        PhaseSample{Phase::ZeroTrim,
                    {{"busy once", 0}, {"status 0x40", 0}, {"lost reply", 0}, {"response code 64", 0},
                     {"status 0x80", 0}}},
        // Busy for ever at the abort method's command 40 (the last exchange):
        // the operator cancels the repeated count-down, the DTM gives up and
        // says that the output may still be fixed.
        PhaseSample{Phase::DacTrim, {{"busy once", 1}, {"busy once", -1}, {"lost reply", -1}, {"busy always", -1}}}),
    Name);

} // namespace
