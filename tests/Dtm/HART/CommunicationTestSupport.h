// A DTM for the communication provider and the HART access object to work
// for, on real threads: the frame's thread with the fake communication
// channel, the DTM worker (a single-threaded apartment, as the DTM's worker
// is), and a DTM status whose state follows the DTM's state machine (its
// transition and condition tables) and records every state change with its
// reason.
#pragma once

#include "Dtm/HART/CommunicationProvider.h"
#include "Dtm/Frame/DTMStateMachine.h"
#include "Dtm/HART/HartAccessSynchron.h"
#include "Dtm/Frame/IFdtInterfaceAccess.h"
#include "support/ApartmentThread.h"
#include "support/DtmContractStubs.h"
#include "support/FakeCommunication.h"

#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <vector>

namespace hartsupport
{

constexpr const char16_t* kReference = u"6f1c2d3e-0000-4000-8000-00000000a1b2";

// Frame answers, as the frame's HART channel writes them.
std::u16string ConnectResponse(const std::u16string& reference);
std::u16string DisconnectResponse(const std::u16string& reference);
std::u16string DisconnectErrorResponse(const std::u16string& reference);
std::u16string DataExchangeResponse(const std::u16string& data, int deviceStatus, int responseCode);
std::u16string VersionDocument(int major, int minor, int release, int build);

struct StateChange
{
    DTMState state;
    std::u16string reason;
};

class FrameStatus : public testsupport::StubStatus, public IFdtInterfaceAccess
{
public:
    FrameStatus();

    // ---- IDTMStatus ----
    void SetState(DTMState newState, bool skipCheck, const _bstr_t& reason) override;
    DTMState GetState() override { return m_machine.GetState(); }
    void VerifyCondition(DTMCondition condition) override;
    using StubStatus::VerifyCondition;

    // ---- IFdtInterfaceAccess: only the channel ----
    IFdtCommunicationPtr GetFdtCommunication() override;
    IFdtContainerPtr GetFdtContainer() override { return nullptr; }
    IDtmEventsPtr GetDtmEvents() override { return nullptr; }
    IDtmEvents2Ptr GetDtmEvents2() override { return nullptr; }
    IDtmScanResponseEventsPtr GetScanResponseEvents() override { return nullptr; }
    IDtmAuditTrailEventsPtr GetDtmAuditTrailEvents() override { return nullptr; }

    void SetChannelCookie(DWORD cookie) { m_channelCookie = cookie; }
    std::vector<StateChange> Changes();
    std::vector<DTMState> States();
    void ClearChanges();

private:
    CDTMStateMachine m_machine;
    std::mutex m_mutex;
    std::vector<StateChange> m_changes;
    std::atomic<DWORD> m_channelCookie{0};
};

// The outcome of an operation: the code and description of the framework
// exception it threw (code 0: none, 1: something else).
struct Outcome
{
    WORD code = 0;
    std::u16string description;
};
Outcome Try(const std::function<void()>& action);

class CommunicationFixture
{
public:
    CommunicationFixture();
    ~CommunicationFixture();

    // Runs on the DTM worker and waits for it.
    Outcome OnWorker(const std::function<void()>& action);
    // Starts on the DTM worker; the result comes later.
    std::future<Outcome> OnWorkerLater(std::function<void()> action);

    // Initialize on the frame's thread, as the DTM does when the frame sets the communication.
    void Initialize();
    // The last invoke id the channel received with `method`.
    std::u16string LastInvokeId(const std::string& method);
    // The last request document the channel received with `method`.
    std::u16string LastRequest(const std::string& method);

    testsupport::ApartmentThread frame{"frame"};
    testsupport::ApartmentThread worker{"worker"};
    FrameStatus status;
    std::unique_ptr<CCommunicationProvider> provider;
    CHartAccessSynchron access;
    std::unique_ptr<testsupport::FakeCommunication> channel;
};

} // namespace hartsupport
