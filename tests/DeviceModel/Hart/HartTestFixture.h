// The device model's HART road on real threads, for the tests of the command
// model and the communication services: the stand-in description in an
// online and an offline memory, the HART communication service over the real
// HART access and communication provider, the frame's HART channel on the
// frame's thread with the simulated KR70 at the far end of its wire, and
// recorders of what the services tell the frame, the controls and the user.
//
// Service calls run on the DTM worker (a single-threaded apartment, as the
// DTM's worker is) through OnWorker. Waits between busy retries and before
// transfers go to a recorder, never to the clock.
#pragma once

#include "DeviceModel/Parameters/CommonServices.h"
#include "DeviceModel/Hart/HARTCommunicationService.h"
#include "DeviceModel/Parameters/Parameters.h"
#include "DeviceModel/Parameters/VirtualMemory.h"
#include "Dtm/HART/CommunicationProvider.h"
#include "Dtm/HART/HartAccessSynchron.h"
#include "Dtm/Frame/IControlNotification.h"
#include "support/ApartmentThread.h"
#include "support/DtmContractStubs.h"
#include "support/HartChannelHost.h"
#include "support/HartStandIn.h"
#include "support/InertNotification.h"
#include "tools/HartSimulator/SimulatedTransmitter.h"
#include "Dtm/HART/CommunicationTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace harttest
{

struct Progress
{
    LONG percent;
    bool show;
};

// What the services signal to the frame; also the DTM's status object (the
// modified-in-device mark and the data-set state).
class Notifications : public testsupport::InertNotification, public testsupport::StubStatus
{
public:
    void SignalError(_bstr_t message) override;
    void SignalProgress(_bstr_t title, LONG percent, bool show) override;
    bool SignalSaveRequest() override;
    bool SignalAuditTrailTransaction(bool start) override;
    void SignalAuditTrailEvent(_bstr_t eventDocument) override;

    std::vector<std::u16string> Errors();
    std::vector<Progress> ProgressSteps();
    std::vector<LONG> Percents();
    std::vector<std::u16string> AuditEvents();
    size_t SaveRequests();

    // Called (on the signalling thread) after each progress step is recorded.
    std::function<void(LONG percent)> onProgress;
    std::atomic<bool> acceptAudit{true};

private:
    std::mutex m_mutex;
    std::vector<std::u16string> m_errors;
    std::vector<Progress> m_progress;
    std::vector<std::u16string> m_audit;
    size_t m_saveRequests = 0;
};

// What the services queue for the open controls.
class ControlNotifications : public IControlNotification
{
public:
    void NotifyAll(LONG id, const _bstr_t& text) override;
    // A notification for one control is kept as one for all.
    void Notify(_bstr_t, LONG id, const _bstr_t& text) override { NotifyAll(id, text); }
    std::vector<std::pair<LONG, std::u16string>> All();
    std::vector<LONG> Ids();
    void Clear();

private:
    std::mutex m_mutex;
    std::vector<std::pair<LONG, std::u16string>> m_notifications;
};

// The frame's user dialog: records each user-message document and answers
// with the scripted button.
class DialogContainer : public testsupport::InertContainerServices
{
public:
    _bstr_t UserDialog(_bstr_t userMessage) override;
    bool LockDataSet() override { return true; }
    bool UnlockDataSet() override { return true; }
    std::vector<std::u16string> Messages();
    std::u16string answer = u"buttonOk";

private:
    std::mutex m_mutex;
    std::vector<std::u16string> m_messages;
};

// The device model's parameter memories with the stand-in description:
// memory 1 "OfflineParameters" (edit session open) and memory 2
// "OnlineParameters" (current), both seen through counting decorators.
class StandInMemories
{
public:
    StandInMemories();
    CCommonServices common;
    CVirtualMemory offline;
    CVirtualMemory online;
    testsupport::CountingMemory countingOffline{offline};
    testsupport::CountingMemory countingOnline{online};
    CParameters registry;
};

class HartFixture : public ::testing::Test
{
protected:
    HartFixture();
    ~HartFixture() override;

    // Runs on the DTM worker and waits; a failure comes back as the outcome.
    hartsupport::Outcome OnWorker(const std::function<void()>& action);
    template <class F>
    auto OnWorkerValue(F&& work)
    {
        return worker.Run(std::forward<F>(work));
    }
    // Executes one command on the worker (status of the execution).
    DataExchangeStatus Execute(ULONG command, ULONG transaction = 0);
    // The number of requests of `command` that reached the device.
    size_t Sent(int command);
    // The parameter's value bytes in the current memory.
    std::vector<BYTE> Bytes(ULONG id);
    void SetBytes(ULONG id, std::vector<BYTE> bytes);
    bool Available(ULONG id);
    void Inject(hartsim::FaultKind kind, int command, int count, std::uint32_t value = 0, int skip = 0);

    testsupport::ApartmentThread frame{"frame"};
    testsupport::ApartmentThread worker{"worker"};
    std::shared_ptr<hartsim::SimulatedTransmitter> device;
    std::unique_ptr<testsupport::HartChannelHost> channel;
    hartsupport::FrameStatus status;
    std::unique_ptr<CCommunicationProvider> provider;
    CHartAccessSynchron access;
    StandInMemories memories;
    Notifications notifications;
    ControlNotifications controls;
    DialogContainer container;
    std::unique_ptr<CHARTCommunicationService> service;
    std::mutex sleepMutex;
    std::vector<DWORD> sleeps;
};

} // namespace harttest
