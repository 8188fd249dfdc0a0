// CHARTCommunicationService: the HART form of the communication service. It
// executes one HART command at a time: assembles the request of the
// transaction (a write's own value in place of the memory's, also in its busy
// retries; see WrittenValue.h), takes the HART ownership (10 s), connects when needed,
// tells the optimizer that the command goes to the wire (a read asked from
// then on is not merged with it), exchanges the request through the DTM's
// HART access, stores the reply's
// device status in parameter 0 ("device_status") of the current memory,
// writes the reply (or, for a status other than success or a warning,
// invalidates the reply parameters; a reply without data is a short reply,
// see CommandDataAssembler.h, and a short reply fails the exchange), retries while the device answers busy (200 ms apart, 11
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
// reply, a reply naming another command: its reply parameters invalidated,
// told as no answer; a reply shorter than the command's items: what came
// written, told as a broken reply) is logged, clears the optimizer, ends the communicating state,
// signals to the frame which command failed and why ("Command %d,
// transaction %d failed: %s" with a text per kind of failure) and is thrown
// on as CBaseException. A busy device beyond the retry limit is signalled
// ("COMMUNICATION_HART_RETRIES_EXCEEDED") and the execution returns the busy
// status. Nothing leaves the response analysis.
//
// Reads and writes of parameters count what the device did: a warning code
// of the command's table (types 1 and 2) comes with the command carried out
// (its reply is written, the write counts as done); the device's own
// communication error, busy beyond the retries, an error code or a code the
// tables do not know leave it undone: the frame is told which command and
// why, a read throws, a write returns the code (its caller fails). The
// command of a write whose caller tells the user (a failure reason named in
// its request) signals none of this to the frame: the reason goes to the
// caller (CallerTells), the log keeps its entries.
#pragma once

#include "DeviceModel/Hart/CommunicationService.h"
#include "DeviceModel/Hart/IHARTCommunication.h"
#include "DeviceModel/Hart/WorkerPause.h"

#include <functional>
#include <optional>

class CBaseLibraryInterfaces;
class CCommunicationOptimizer;
class CHARTResponseCode;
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
    // The DTM's interfaces (not owned); the service takes its HART access from them.
    void SetBaseLibraryInterfaces(CBaseLibraryInterfaces* interfaces);

    // ICommandBasedCommunication
    void ExecuteReadCommand(const CCommandIdentifier& identifier) override;
    BYTE ExecuteWriteCommand(const CCommandIdentifier& identifier, const WrittenValue* written) override;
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
    // One execution; a write's own value goes into its request (see WrittenValue.h).
    DataExchangeStatus Exchange(const CCommandIdentifier& identifier, const WrittenValue* written);
    // The status of the nested retry when one ran (a retried write sends the same value).
    std::optional<DataExchangeStatus> HandleBusyResponse(const DataExchangeStatus& status,
                                                         const CCommandIdentifier& identifier,
                                                         const WrittenValue* written);
    // The parameter's value in the current memory, put there or taken, under the registry's lock.
    void PlaceValue(const WrittenValue& written);
    WrittenValue TakeValue(ULONG parameterId);
    void AnalyseDataExchangeStatus(const DataExchangeStatus& status, const CCommandIdentifier& identifier);
    void AnalyseResponseCode(const DataExchangeStatus& status, const CCommandIdentifier& identifier);
    void ShowResponseCodeMessage(LONG type, const _bstr_t& message);
    void PlaceIndexValues(const std::vector<CommandIndexValue>& values);

    // Response-code types of the command tables that report a warning: the
    // device carried the command out and its reply carries the data.
    static constexpr LONG kMiscellaneousWarning = 1;
    static constexpr LONG kDataEntryWarning = 2;
    const CHARTResponseCode* FindResponseCode(const CCommandIdentifier& identifier, BYTE value) const;
    bool IsWarning(const DataExchangeStatus& status, const CCommandIdentifier& identifier) const;
    // Why the device did not carry the command out (a communication error it
    // saw, busy beyond the retries, an error code or a code the tables do not
    // know), in the user's language; empty when it did (success or warning).
    _bstr_t FailureReason(const DataExchangeStatus& status, const CCommandIdentifier& identifier) const;
    _bstr_t CommandFailureText(const CCommandIdentifier& identifier, const _bstr_t& reason) const;
    void SignalCommandFailure(const CCommandIdentifier& identifier, const _bstr_t& reason);
    // Logs the refused command and signals it to the frame (a busy device was
    // signalled already); returns the text.
    _bstr_t ReportRefusal(const DataExchangeStatus& status, const CCommandIdentifier& identifier,
                          const _bstr_t& reason);
    void LogLevel(LONG level, const _bstr_t& message, const _bstr_t& details);

    IHartAccess* m_pHartAccess = nullptr;
    // The base's optimizer, made here (never null): told when a command goes to the wire.
    CCommunicationOptimizer* m_hartOptimizer = nullptr;
    bool m_skipResponseAnalysis = false;
    ULONG m_busyRetryCounter = 0;
    CWorkerPause m_sleep;
};
