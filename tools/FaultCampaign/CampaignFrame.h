// A frame that drives the DTM library as a frame application and its online
// control do, for the fault campaign and the tests built on it: the DTM and
// the framework's satellite library registered into a registry of their own,
// a DTM object created by ProgID with CoCreateInstance on the fake frame's
// thread, handed the frame's HART channel with the simulated KR70 at the far
// end of the wire, an online control registered with it, and an operator who
// answers method pages.
//
// Every frame call is timed (LongestCall); every wait for the DTM is bounded
// in real time, so a DTM that stops answering shows up as a missed bound
// rather than a hung run.
//
// Lives on: driven from one thread (the campaign's or a test's); the DTM
// lives on the fake frame's thread, the control on its own.
#pragma once

#include "Modules/DtmTestSupport.h"
#include "support/FakeControl.h"
#include "support/FakeFrame.h"
#include "support/HartChannelHost.h"
#include "support/TempFolder.h"
#include "support/TempRegistry.h"

#include "Platform/Fdt.h"

#include "tools/HartSimulator/SimulatedTransmitter.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace campaign
{

using Strings = std::vector<std::string>;

// The DTM and satellite libraries registered into a temporary registry, and
// the DTM's application-data folder; one per process, made before any frame.
// The libraries are the built ones, or those that the environment variables
// KR70_CAMPAIGN_DTM_LIBRARY and KR70_CAMPAIGN_SATELLITE_LIBRARY name (a copy
// of another build, with the DTM's data folders beside it).
class LibrarySetup
{
public:
    LibrarySetup();
    ~LibrarySetup();
    LibrarySetup(const LibrarySetup&) = delete;
    LibrarySetup& operator=(const LibrarySetup&) = delete;
    // Empty when the libraries are registered; otherwise why not.
    const std::string& Failure() const { return m_failure; }
    // The DTM library holds no object any more (DllCanUnloadNow).
    bool LibraryIdle() const { return m_library.Call("DllCanUnloadNow") == S_OK; }

private:
    testsupport::TempFolder m_appData{"kr70-campaign-appdata"};
    testsupport::TempRegistry m_registry;
    modtest::DtmLibrary m_satellite;
    modtest::DtmLibrary m_library;
    std::string m_failure;
};

// What a transfer or a method run gave.
struct Outcome
{
    bool ended = false;     // the finished event (or the method's end) came within the bound
    bool succeeded = false; // a transfer: finished with TRUE; a method: its pages as in a sound run
    Strings errors;         // error messages the frame received meanwhile
    Strings pages;          // a method's page messages (count-downs folded)
};

// An operator's answer to a method page: the button and the entered values.
struct PageAnswer
{
    std::string clicked = "ok";
    std::map<std::string, std::string> values;
};

class CampaignFrame
{
public:
    // The transmitter stays the caller's; the frame's channel reaches it.
    explicit CampaignFrame(std::shared_ptr<hartsim::SimulatedTransmitter> device);
    ~CampaignFrame();
    CampaignFrame(const CampaignFrame&) = delete;
    CampaignFrame& operator=(const CampaignFrame&) = delete;

    // Creates the DTM, brings it to "communication set" with the HART channel
    // and registers the online control. False (with Failure()) when a step
    // did not answer as a frame expects.
    bool Start();
    // Closes the control and releases the DTM in the FDT order; the reference
    // count the last Release returned, or nothing when a step missed its bound.
    std::optional<unsigned long> Release();
    bool Started() const { return m_dtm != nullptr; }
    const std::string& Failure() const { return m_failure; }

    Outcome Upload();
    Outcome Download();
    // An upload that the frame cancels once the device has seen `exchanges`
    // requests of it; ends when the DTM gives the data set back.
    Outcome CancelledUpload(std::size_t exchanges);
    // A value typed into the data set and applied, as the offline control does.
    bool EditAndApply(long parameterId, const std::u16string& value);
    // ... typed and not applied.
    bool Edit(long parameterId, const std::u16string& value);
    // Runs the method as the online control does; pages whose message starts
    // with a scripted prefix get that answer, the others "ok" with their values.
    // A count-down that comes again (an abort method that retries its command
    // after a failed attempt) is cancelled, as a user ends retries that do
    // not succeed: the command follows at once, and the DTM gives up after a
    // few more attempts instead of retrying for ever.
    Outcome RunMethod(const std::string& method, const std::vector<std::pair<std::string, PageAnswer>>& script);

    // The data set as the frame saves it (the DTM's persisted stream).
    std::string SaveDataSet();
    // The hexadecimal text of the data set's offline values.
    std::string OfflineValues();
    // The DTM's text of a language key.
    std::string TextOf(const char* key);

    // Views the online control reads: layout, view data, parameter descriptions.
    // True when every call answered S_OK with a document.
    bool ReadViews(long uiKind);

    // The longest frame call since the last ResetLongestCall.
    std::chrono::milliseconds LongestCall() const { return std::chrono::milliseconds(m_longestCall.load()); }
    void ResetLongestCall() { m_longestCall = 0; }
    testsupport::FakeFrame& Frame() { return m_frame; }
    IDtm* Dtm() const { return m_dtm; }

    // Bound of every wait for the DTM (a finished event, a page, a release step).
    static constexpr std::chrono::seconds kBound{60};

private:
    template <class F>
    auto Timed(F&& work) -> decltype(work());
    VARIANT_BOOL Call(const std::function<HRESULT(VARIANT_BOOL*)>& call, HRESULT* hr = nullptr);
    Strings ErrorsSince(std::size_t first);
    Outcome Transfer(bool upload, std::size_t cancelAfter = 0);
    bool EndEdit(long action);
    void Respond(const std::string& xml, const PageAnswer& answer);

    std::shared_ptr<hartsim::SimulatedTransmitter> m_device;
    testsupport::FakeFrame m_frame;
    testsupport::FakeControl m_control{"online control"};
    std::unique_ptr<testsupport::HartChannelHost> m_channel;
    IDtm* m_dtm = nullptr;
    std::string m_failure;
    std::atomic<long long> m_longestCall{0}; // milliseconds; frame calls come from more than one thread
    unsigned m_transfers = 0;
};

} // namespace campaign
