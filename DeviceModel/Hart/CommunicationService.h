// CCommunicationService: the protocol-independent half of the device
// model's communication service. It reads and writes one parameter by id
// through the command that carries it, runs the parameter's read and write
// actions (device methods) around the command, re-reads the parameters that
// depend on a written one, reads unit parameters before the values that need
// them, announces "communicating" to the controls (notification 1) and turns
// every failure into a message for the frame and a rethrown framework
// exception. The command execution itself belongs to the HART service.
//
// Memory: every read and write uses the registry's current memory.
//
// Lives on: the communicating thread (DTM worker or method thread); no lock
// of its own. Notifications are only queued at the UI manager.
//
// Failure behaviour: ReadParameter and WriteParameter log a failure, signal
// the translated reason to the frame, clear the optimizer and rethrow it as
// CBaseException. A write whose request names a failure reason (its caller
// tells the user) signals nothing of its command's failure: the reason goes
// to the request (CallerTells). An action that declines (answers false) ends the read or
// write silently. A write that the device answers with a response code other
// than 0 (or with a communication status) is a failure like any other.
#pragma once

#include "DeviceModel/Hart/ICommandBasedCommunication.h"
#include "DeviceModel/Hart/WrittenValue.h"
#include "Dtm/DeviceModel/ICommunication.h"
#include "Dtm/Frame/UserDialog.h"
#include "Platform/ComDef.h"

#include <memory>

class CBaseException;
class CCommand;
class CCommandAssembler;
class CCommandSelector;
class IPrimitiveParameter;
class ICommonServices;
class IContainerServices;
class IControlNotification;
class IDTMNotification;
class IParameters;

class CCommunicationService : public ICommunication, public ICommandBasedCommunication
{
public:
    // Not owned: the registry, the DTM's notification and container services
    // (for the user dialog), the UI manager (may be null: no notifications)
    // and the common services.
    CCommunicationService(IParameters* parameters, IDTMNotification* notification, IContainerServices* container,
                          IControlNotification* uiManager, ICommonServices* commonServices);
    ~CCommunicationService() override;
    CCommunicationService(const CCommunicationService&) = delete;
    CCommunicationService& operator=(const CCommunicationService&) = delete;

    // ICommunication
    void ReadParameter(ULONG parameterId) override;
    void WriteParameter(ULONG parameterId, bool refreshRelated) override;
    // The write of a value the caller owns (see WrittenValue.h); null: the
    // current memory's value.
    void WriteParameter(ULONG parameterId, bool refreshRelated, const WrittenValue* written);
    void HandleCommunicationRequest(const CommunicationRequest& request) override;
    ICommunicationOptimizer* GetCommunicationOptimizer() override { return m_pOptimizer.get(); }
    void SetOperations(IOperations* operations) override { m_pOperations = operations; }

    // ICommandBasedCommunication
    CCommandAssembler* GetCommandAssembler() override { return m_pAssembler.get(); }
    CCommandSelector* GetCommandSelector() override { return m_pSelector.get(); }

    // The actions of the slot of every parameter value the transaction
    // carries (the reply's for a read, the request's for a write); a failed
    // action throws. Before a read, the units of the values it brings are
    // read too, unless the service is rereading.
    enum ActionSlot
    {
        PreRead,
        PreWrite,
        PostRead,
        PostWrite,
    };
    void ExecutePossibleActions(const CCommand& command, ULONG transaction, ActionSlot slot);
    void SetIsCommunicating(bool communicating);
    bool IsCommunicating() const { return m_communicating; }
    [[noreturn]] void SignalSyncronizerCommunicationError(CBaseException& failure);
    bool ExecutePreReadAction(ULONG parameterId);
    bool ExecutePreWriteAction(ULONG parameterId);
    // Whether a pre-write action (a device method) prepares the parameter's value.
    bool HasPreWriteAction(ULONG parameterId);
    bool ExecutePostReadAction(ULONG parameterId);
    bool ExecutePostWriteAction(ULONG parameterId);
    void RereadRelatedParameters(ULONG parameterId);

protected:
    bool ExecuteAction(ULONG parameterId, ActionSlot slot);
    // The primitive parameter of the current memory; std::runtime_error
    // without a current memory or such a parameter.
    IPrimitiveParameter* CurrentPrimitive(ULONG parameterId);
    // The slot's action of every parameter value of the transaction's reply
    // items (the read slots) or request items (the write slots), in order;
    // false at the first that fails, true without such a transaction.
    bool ExecuteTransactionActions(const CCommand& command, ULONG transaction, ActionSlot slot);
    void ReadUnitParameters(const CCommand& command, ULONG transaction);
    void ReportFailure(CBaseException& failure, ULONG parameterId, bool write, const WCHAR* position);
    // A failure of the write command under way whose caller tells the user:
    // true, and the reason (when not empty, the first) goes to the caller;
    // false: the service tells the frame.
    bool CallerTells(const _bstr_t& reason);

    IParameters* m_pParameters;
    IDTMNotification* m_pNotification;
    CUserDialog m_userDialog;
    std::unique_ptr<CCommandSelector> m_pSelector;
    std::unique_ptr<CCommandAssembler> m_pAssembler;
    ICommonServices* m_pCommonServices;
    std::unique_ptr<ICommunicationOptimizer> m_pOptimizer;
    IControlNotification* m_pUIManager;
    bool m_notify = true;
    bool m_communicating = false;
    IOperations* m_pOperations = nullptr;
    bool m_rereading = false;
    // The reason slot of the write request under way whose caller tells
    // the user (null: none), and the same while its command runs.
    _bstr_t* m_requestReason = nullptr;
    _bstr_t* m_commandReason = nullptr;
};

// Reads a "CommandIdentifier" element (commandNumber, commandTransaction,
// 0-255 each) into the identifier; without the element it stays unchanged.
// A value outside 0-255 or not a number fails with the conversion's error.
class CCommandIdentifierHelper
{
public:
    static void Parse(CCommandIdentifier& identifier, const _bstr_t& text);
};
