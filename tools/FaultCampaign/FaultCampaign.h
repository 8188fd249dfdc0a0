// The fault campaign: every fault kind of the simulated transmitter at every
// exchange of a connect, an upload, a download, the zero trim (menu_zero) and
// the DAC trim, through the DTM library as a frame drives it (CampaignFrame).
//
// A case is one fault kind at one exchange of one phase. It survives when:
// the operation ends within the bound and every frame call returns within
// its bound; a fault that a sound DTM rides out (busy once, status 0x40, a
// delay under the channel's time-out, and in a transfer a warning of the
// command, which the transmitter carried out) leaves the operation successful; any
// other fault either recovers (the success is true: the data set holds the
// device's values, the device holds the downloaded value, the zero was
// carried out) or is reported as a failure (the finished event says so, the
// frame receives an error message, or a method shows a page of its own about
// it) and a failed operation leaves the data set as it was; the simulated
// transmitter is not left in fixed current; and the same operation without
// the fault then succeeds. At the end of each phase (and of each connect
// case) the DTM's release is bounded and leaves no object behind.
//
// Lives on: the thread that runs it.
#pragma once

#include "tools/FaultCampaign/CampaignFrame.h"
#include "tools/HartSimulator/FaultInjector.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace campaign
{

enum class Phase
{
    Connect,
    Upload,
    Download,
    ZeroTrim,
    DacTrim,
};

const char* PhaseName(Phase phase);
const std::vector<Phase>& AllPhases();

// What a sound DTM makes of the fault.
enum class Expectation
{
    Succeeds,         // rides it out
    RecoversOrFails,  // sends again and succeeds, or reports the failure
};

struct FaultCase
{
    std::string name;
    hartsim::FaultKind kind = hartsim::FaultKind::Busy;
    int count = 1; // exchanges it affects, or hartsim::kUntilCleared
    std::uint32_t value = 0;
    Expectation expectation = Expectation::RecoversOrFails;
};

// Every fault kind of the simulator: busy once and always, each error and
// warning response code, device status 0x80 and 0x40, the device's
// communication error, no answer, lost reply, cut short, bad checksum,
// garbage, extra data bytes, no data bytes, a delay under and one over the channel's reply
// time-out.
std::vector<FaultCase> AllFaults();

struct CaseResult
{
    Phase phase = Phase::Connect;
    std::string fault;
    int exchange = 0; // index in the phase's sound run
    int command = 0;  // the command of that exchange
    bool survived = false;
    std::string why; // the first broken check
};

class FaultCampaign
{
public:
    FaultCampaign(const LibrarySetup& libraries, std::shared_ptr<hartsim::SimulatedTransmitter> device);
    ~FaultCampaign();
    FaultCampaign(const FaultCampaign&) = delete;
    FaultCampaign& operator=(const FaultCampaign&) = delete;

    // The commands of the phase's sound run, one for each exchange a fault
    // can hit; empty (with Failure()) when the sound run itself fails.
    std::vector<int> Exchanges(Phase phase);
    // One case; the phase's DTM is made on the first call and kept.
    CaseResult RunCase(Phase phase, const FaultCase& fault, int exchange);
    // Releases the phase's DTM and its channel: empty when the release was
    // bounded, the last reference went and the library holds no object any
    // more; otherwise what went wrong.
    std::string EndPhase();
    const std::string& Failure() const { return m_failure; }

    // Every fault at every exchange of the phases (`everyNth` > 1 takes only
    // every n-th exchange, always with the first and the last); `report` is
    // called after each case.
    std::vector<CaseResult> Run(const std::vector<Phase>& phases, const std::vector<FaultCase>& faults,
                                int everyNth = 1, const std::function<void(const CaseResult&)>& report = {});

    // Cases and survivors by fault kind (rows) and phase (columns).
    static std::string Table(const std::vector<CaseResult>& results);

private:
    struct Sound;
    bool EnsureFrame(Phase phase);
    void PrepareDevice(Phase phase);
    // Sets the transmitter's values of one of two sets (0, 1), which differ
    // in every value the campaign can set: a value an upload left stale shows.
    void SetValues(int set);
    Outcome Operate(Phase phase, std::string& truth);
    std::string Check(Phase phase, const FaultCase& fault, int command, const Outcome& outcome,
                      const std::string& truth, const std::string& before);

    const LibrarySetup& m_libraries;
    std::shared_ptr<hartsim::SimulatedTransmitter> m_device;
    std::unique_ptr<CampaignFrame> m_frame;
    std::unique_ptr<Sound> m_sound;
    std::string m_failure;
    int m_downloads = 0;
    int m_set = 0; // the transmitter's value set
    std::vector<std::pair<std::string, double>> m_numbers; // set 0 as the transmitter started
    std::vector<std::pair<std::string, std::string>> m_texts;
};

} // namespace campaign
