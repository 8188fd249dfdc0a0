// CHARTCommunicationService: the HART form of the communication service. It
// executes one HART command at a time: assembles the request of the
// transaction, takes the HART ownership (10 s), connects when needed,
// exchanges the request through the DTM's HART access, stores the reply's
// device status in parameter 0 ("device_status") of the current memory,
// writes the reply (or, for a non-zero status value, invalidates the reply
// parameters), retries while the device answers busy (200 ms apart, 11
// retries at most: 12 sends), reads command 48 when the device reports more
// status (bit 0x10; never from within a command-48 execution) and analyses
// the response code: notification 550 for a communication status,
// 551 (a ResponseCodeInfo element) for every code the command's tables
// define, a stop message to the user for non-zero codes of types 3 to 6
// other than busy.
//
// After a busy retry the execution returns the status of the retry that
// ended the chain (the one whose reply was written), so a write that a busy
// device finally carried out counts as carried out.
//
// Waits go through the sleeper (Sleep unless a test installs another).
//
// Lives on: the communicating thread (DTM worker or method thread); the HART
// ownership serialises executions between threads; nested executions (busy
// retry, command 48) run after the ownership was given back. The busy
// counter and the skip flag are plain members.
//
// Failure behaviour: a failed exchange (no HART access, ownership timeout,
// no connection, no answer, a communication-error document, a malformed
// reply) is logged, clears the optimizer, ends the communicating state,
// signals "COMMUNICATION_SERVICE_ERROR_COMM_SYNC" to the frame and is thrown
// on as CBaseException. A busy device beyond the retry limit is signalled
// ("COMMUNICATION_HART_RETRIES_EXCEEDED") and the execution returns the busy
// status. Nothing leaves the response analysis.
#pragma once

#include "DeviceModel/Hart/CommunicationService.h"
#include "DeviceModel/Hart/IHARTCommunication.h"
#include "DeviceModel/Hart/WorkerPause.h"

#include <functional>
#include <optional>

class IHartAccess;

class CHARTCommunicationService : public CCommunicationService, public IHARTCommunication
{
public:
    using Sleeper = CWorkerPause::Sleeper;

    static constexpr DWORD kOwnershipWait = 10000;
    static constexpr DWORD kRawOwnershipWait = 5000;
    static constexpr DWORD kBusyWait = 200;
    static constexpr ULONG kBusyRetryLimit = 10;

    CHARTCommunicationService(IParameters* parameters, ICommonServices* commonServices, IControlNotification* uiManager,
                              IDTMNotification* notification, IContainerServices* container);
    ~CHARTCommunicationService() override;

    // ICommunication
    void HandleCommunicationRequest(const CommunicationRequest& request) override;
    void SetBaseLibraryInterfaces(CBaseLibraryInterfaces* interfaces) override;

    // ICommandBasedCommunication
    void ExecuteReadCommand(const CCommandIdentifier& identifier) override;
    BYTE ExecuteWriteCommand(const CCommandIdentifier& identifier) override;
    CCommandIdentifier GetCommandIdentifierForParameterRead(ULONG parameterId) override;
    CCommandIdentifier GetCommandIdentifierForParameterWrite(ULONG parameterId) override;

    // IHARTCommunication
    DataExchangeStatus ExecuteCommand(const CCommandIdentifier& identifier) override;
    void SetSkipResponseAnalysis(bool skip) override { m_skipResponseAnalysis = skip; }
    _bstr_t ExecuteCommandRaw(const CCommandIdentifier& identifier, DataExchangeStatus& status) override;

    IHartAccess* GetHartAccess() const { return m_pHartAccess; }
    // Replaces the waits between busy retries (tests); null restores Sleep.
    void SetSleeper(Sleeper sleeper);

private:
    // The status of the nested retry when one ran.
    std::optional<DataExchangeStatus> HandleBusyResponse(const DataExchangeStatus& status,
                                                         const CCommandIdentifier& identifier);
    void AnalyseDataExchangeStatus(const DataExchangeStatus& status, const CCommandIdentifier& identifier);
    void AnalyseResponseCode(const DataExchangeStatus& status, const CCommandIdentifier& identifier);
    void ShowResponseCodeMessage(LONG type, const _bstr_t& message);
    void PlaceIndexValues(const std::vector<CommandIndexValue>& values);
    void LogLevel(LONG level, const _bstr_t& message, const _bstr_t& details);

    IHartAccess* m_pHartAccess = nullptr;
    bool m_skipResponseAnalysis = false;
    ULONG m_busyRetryCounter = 0;
    CWorkerPause m_sleep;
};
