/*
 * Reads and writes one parameter at a time by finding the command that carries it and handing that
 * command to ExecuteReadCommand or ExecuteWriteCommand. A request enters through
 * HandleCommunicationRequest or a direct call, passes the visibility and handling checks, and may
 * start further reads: related parameters after a write, unit parameters before a read. These
 * nested reads go through ReadParameter again, with the optimizer deciding which of them are worth
 * a command. A captured failure ends in ReportFailure, which clears the optimizer and rethrows.
 * The members m_requestReason, m_commandReason and m_rereading are set for a scope and tell nested
 * calls what they run within.
 */
#include "DeviceModel/Hart/CommunicationService.h"

#include "Common/Conversions.h"
#include "DeviceModel/Parameters/CheckedFormat.h"
#include "DeviceModel/Hart/CommandAssembler.h"
#include "DeviceModel/Hart/CommandSelection.h"
#include "DeviceModel/Parameters/ICommonServices.h"
#include "Dtm/DeviceModel/IPrimitiveParameter.h"
#include "Dtm/DeviceModel/CommunicationRequest.h"
#include "Dtm/DeviceModel/ICommunicationOptimizer.h"
#include "Dtm/DeviceModel/IOperations.h"
#include "Dtm/DeviceModel/IParameters.h"
#include "Dtm/DeviceModel/IVirtualMemory.h"
#include "Dtm/Frame/IControlNotification.h"
#include "Framework/CatchChain.h"
#include "Framework/DeviceModelLogger.h"
#include "Framework/IDTMNotification.h"
#include "Framework/LanguageSupport.h"
#include "Framework/Threading/AutoLock.h"
#include "Framework/XMLLoaderImpl.h"
#include "Framework/XMLUtilities.h"
#include "Contracts/ControlNotifications.h"

#include <set>

CCommandIdentifier ICommandBasedCommunication::GetCommandIdentifierForParameterRead(ULONG parameterId)
{
    return GetCommandSelector()->GetCommandIdentifierForParameter(parameterId, false);
}

CCommandIdentifier ICommandBasedCommunication::GetCommandIdentifierForParameterWrite(ULONG parameterId)
{
    return GetCommandSelector()->GetCommandIdentifierForParameter(parameterId, true);
}

namespace
{
// Without services or without a logger the message is dropped, so failure paths can log without
// checking first.
void Log(ICommonServices* services, LONG level, const _bstr_t& message, const _bstr_t& details)
{
    IDeviceModelLogger* logger = services != nullptr ? services->GetLogger() : nullptr;
    if (logger != nullptr)
        logger->Log(level, message, details);
}

// Resets the flag when the scope ends, also by exception.
class FlagScope
{
public:
    // Holds a reference, so the flag must outlive the scope. The end stores false, not the value
    // found at the start.
    explicit FlagScope(bool& flag) : m_flag(flag) { m_flag = true; }
    ~FlagScope() { m_flag = false; }

private:
    bool& m_flag;
};

// Points the slot at a reason for the scope, null again when it ends (also by exception).
class ReasonScope
{
public:
    ReasonScope(_bstr_t*& slot, _bstr_t* reason) : m_slot(slot) { m_slot = reason; }
    ~ReasonScope() { m_slot = nullptr; }
    // A copy would set the slot to null when it ends, while the first scope still needs the
    // reason.
    ReasonScope(const ReasonScope&) = delete;
    ReasonScope& operator=(const ReasonScope&) = delete;

private:
    _bstr_t*& m_slot;
};

// Runs the action for every parameter value among the items, in order;
// false at the first one it refuses (the rest are not run).
template <typename Action>
bool ForEachParameterValue(const TransactionItems& items, Action action)
{
    for (const auto& item : items)
        if (item->m_kind == CTransactionItem::ParameterValue && !action(item->m_parameterId))
            return false;
    // Also the answer for a list without parameter values: nothing refused.
    return true;
}
} // namespace

// The assembler and the optimizer stay null here, which is why the methods below test m_pOptimizer
// before they use it.
CCommunicationService::CCommunicationService(IParameters* parameters, IDTMNotification* notification,
                                             IContainerServices* container, IControlNotification* uiManager,
                                             ICommonServices* commonServices)
    : m_pParameters(parameters), m_pNotification(notification), m_userDialog(container),
      m_pSelector(std::make_unique<CCommandSelector>(commonServices)), m_pCommonServices(commonServices),
      m_pUIManager(uiManager)
{
}

// Defined here because the header only forward-declares the selector and the assembler; their
// unique_ptr members need the complete types to delete them.
CCommunicationService::~CCommunicationService() = default;

// Builds the translated text from the parameter's label, or from the bare id when the current
// memory does not know the parameter. The log gets the text in either case, the frame only when no
// caller has taken over telling the user. It ends by rethrowing, so callers do their own cleanup
// before the call or by scope objects.
void CCommunicationService::ReportFailure(CBaseException& failure, ULONG parameterId, bool write,
                                          const WCHAR* position)
{
    _bstr_t text;
    IVirtualMemory* memory = m_pParameters->GetCurrentMemory();
    if (memory != nullptr && memory->HasParameter(parameterId))
    {
        IParameter* parameter = memory->GetParameter(parameterId);
        const _bstr_t label = parameter != nullptr ? GetText(parameter->GetLabel()) : _bstr_t(u"");
        text = FormatText(GetText(write ? _bstr_t(u"ERROR_WRITING_PARAM")
                                        : _bstr_t(u"COMMUNICATION_SERVICE_ERROR_READING_PARAM")),
                          {label});
    }
    else
    {
        text = FormatText(GetText(_bstr_t(u"COMMUNICATION_SERVICE_PARAM_NOT_EXIST")), {static_cast<LONG>(parameterId)});
    }
    Log(m_pCommonServices, 0, write ? _bstr_t(u"Error writing parameter") : _bstr_t(u"Error reading parameter"), text);
    // A write whose caller tells the user: the frame hears it from there.
    if (m_pNotification != nullptr && !(write && m_requestReason != nullptr))
        m_pNotification->SignalError(text);
    // Values marked as on their way may not arrive after a failure. Marks left behind would make
    // ReadCommandBringsNew answer false and suppress later reads.
    if (m_pOptimizer)
        m_pOptimizer->Clear();
    failure.Rethrow(_bstr_t(position));
}

// Called inside the try blocks of ReadParameter and WriteParameter, so the exception thrown here
// is reported like a failed command.
IPrimitiveParameter* CCommunicationService::CurrentPrimitive(ULONG parameterId)
{
    IVirtualMemory* memory = m_pParameters->GetCurrentMemory();
    IPrimitiveParameter* parameter = memory != nullptr ? memory->GetPrimitiveParameter(parameterId) : nullptr;
    if (parameter == nullptr)
        throw std::runtime_error("No current parameter memory");
    return parameter;
}

// m_commandReason is set only while ExecuteWriteCommand runs, so a failure during the later reread
// of related parameters is not claimed for the caller.
bool CCommunicationService::CallerTells(const _bstr_t& reason)
{
    if (m_commandReason == nullptr)
        return false;
    // The first text that is not empty stays. With "", "A", "B" reported in turn the caller
    // receives "A", and all three calls answer true.
    if (m_commandReason->length() == 0)
        *m_commandReason = reason;
    return true;
}

void CCommunicationService::ReadParameter(ULONG parameterId)
{
    CBaseException failure;
    try
    {
        IPrimitiveParameter* parameter = CurrentPrimitive(parameterId);
        // A parameter that is hidden, has no read command or is not readable counts as a
        // successful read without any exchange.
        if (parameter->IsVisible() && m_pSelector->HasReadCommand(parameterId) &&
            (parameter->GetHandling() == ParameterHandling_Read ||
             parameter->GetHandling() == ParameterHandling_ReadWrite))
        {
            const CCommandIdentifier identifier = GetCommandIdentifierForParameterRead(parameterId);
            ExecuteReadCommand(identifier);
        }
        // Runs for a skipped read too: callers insert the id before they call, and a mark left
        // behind would block the next read of it.
        if (m_pOptimizer)
            m_pOptimizer->Remove(parameterId);
    }
    KR70_CATCH_CAPTURE(failure, u"CCommunicationService::ReadParameter")
    if (!failure.IsSet())
        return;
    ReportFailure(failure, parameterId, false, u"CCommunicationService::ReadParameter");
}

void CCommunicationService::WriteParameter(ULONG parameterId, bool refreshRelated)
{
    WriteParameter(parameterId, refreshRelated, nullptr);
}

void CCommunicationService::WriteParameter(ULONG parameterId, bool refreshRelated, const WrittenValue* written)
{
    CBaseException failure;
    try
    {
        IPrimitiveParameter* parameter = CurrentPrimitive(parameterId);
        // Nothing to write is no failure; the related parameters are not reread either.
        if (!parameter->IsVisible() || parameter->GetHandling() == ParameterHandling_Read ||
            parameter->GetHandling() == ParameterHandling_None)
            return;
        const CCommandIdentifier identifier = GetCommandIdentifierForParameterWrite(parameterId);
        BYTE refusal = 0;
        {
            // The inner block ends the command's reason scope before the refusal is handled and
            // before related parameters are read. m_requestReason stays set until
            // HandleCommunicationRequest is done, so ReportFailure still sees it.
            ReasonScope command(m_commandReason, m_requestReason);
            refusal = ExecuteWriteCommand(identifier, written);
        }
        // Thrown inside the try so that a refusal takes the same way through ReportFailure as a
        // communication error.
        if (refusal != 0)
            throw CBaseException(KR70_POSITION(u"CCommunicationService::WriteParameter"),
                                 FormatText(_bstr_t(u"The device refused the write of command %u, transaction %u: %d"),
                                            {identifier.m_commandNumber, identifier.m_transactionNumber,
                                             static_cast<LONG>(refusal)}),
                                 _bstr_t(u""));
        // A reread that fails throws from here, so the write is reported as failed although the
        // device has accepted the value.
        if (refreshRelated)
            RereadRelatedParameters(parameterId);
    }
    KR70_CATCH_CAPTURE(failure, u"CCommunicationService::WriteParameter")
    if (!failure.IsSet())
        return;
    ReportFailure(failure, parameterId, true, u"CCommunicationService::WriteParameter");
}

void CCommunicationService::HandleCommunicationRequest(const CommunicationRequest& request)
{
    switch (request.kind)
    {
    case CommunicationRequest::ReadParameter: ReadParameter(request.parameterId); break;
    case CommunicationRequest::WriteParameter:
        // An empty value means the caller owns none: the current memory's value is written.
        if (request.value.empty())
        {
            WriteParameter(request.parameterId, true);
            break;
        }
        {
            // The write sends the value it owns, whatever the memory holds.
            const WrittenValue written{request.parameterId, request.value, request.others};
            // Must enclose the whole write, since ReportFailure checks this slot to decide whether
            // to signal the frame.
            ReasonScope caller(m_requestReason, request.failureReason);
            WriteParameter(request.parameterId, true, &written);
        }
        break;
    default:
        // An unknown kind is logged and ignored; the caller sees a normal return.
        Log(m_pCommonServices, 0, _bstr_t(u"Unknown request"),
            _bstr_t(u"CCommunicationService::HandleCommunicationRequest"));
        break;
    }
}

// Reads again what depends on a written parameter, as few commands as the optimizer allows. A
// failing read throws and the remaining ones are not run.
void CCommunicationService::RereadRelatedParameters(ULONG parameterId)
{
    // While set, ExecutePossibleActions does not read unit parameters for the values reread here.
    FlagScope rereading(m_rereading);
    IPrimitiveParameter* parameter = m_pParameters->GetCurrentMemory()->GetPrimitiveParameter(parameterId);
    if (parameter->GetRelatedParameters().empty())
        return;
    // The value state changes with the user's edits on the frame's thread,
    // under the registry's lock: it is read under that lock.
    const auto setFromText = [this](const IPrimitiveParameter& related) {
        CValuesGuard lock(m_pParameters->ValuesLock());
        return related.IsSetFromText();
    };
    if (m_pOptimizer)
    {
        // All ids are judged before the first read, because reading takes marks out of the
        // optimizer again. Example with CCommunicationOptimizer: 10 and 11 are related and one
        // command's reply carries both. Asking for 10 marks both and answers true, asking for 11
        // then answers false, so a single read of 10 brings both.
        std::set<ULONG> toRead;
        for (IPrimitiveParameter* related : parameter->GetRelatedParameters())
        {
            if (related == nullptr || setFromText(*related))
                continue;
            const ULONG relatedId = related->AsParameter().GetId();
            if (m_pOptimizer->ReadCommandBringsNew(relatedId))
            {
                // ReadCommandBringsNew can answer true for an indexed item without marking any id,
                // so the parameter itself is marked here.
                m_pOptimizer->Insert(relatedId);
                toRead.insert(relatedId);
            }
        }
        // Runs in ascending id order, not in the order of the related list.
        for (ULONG id : toRead)
            ReadParameter(id);
        return;
    }
    // Without an optimizer each related parameter costs its own read, even when one command
    // carries several.
    for (IPrimitiveParameter* related : parameter->GetRelatedParameters())
        if (related != nullptr && !setFromText(*related))
            ReadParameter(related->AsParameter().GetId());
}

void CCommunicationService::ExecutePossibleActions(const CCommand& command, ULONG transaction, ActionSlot slot)
{
    if (!ExecuteTransactionActions(command, transaction, slot))
    {
        if (slot == PreRead)
            throw CBaseException(KR70_POSITION(u"CCommunicationService::ExecutePossibleActions"),
                                 _bstr_t(u"Error executing action"), _bstr_t(u""));
        // The other slots throw without a text; if the action itself threw, ExecuteAction has
        // already logged its message.
        throw CBaseException();
    }
    // The units of the values a read brings are read too (not while rereading).
    if (slot == PreRead && !m_rereading)
        ReadUnitParameters(command, transaction);
}

void CCommunicationService::ReadUnitParameters(const CCommand& command, ULONG transaction)
{
    // Unlike the related parameters, units have no fallback without an optimizer: none are read.
    if (!m_pOptimizer)
        return;
    const CTransaction* found = command.GetTransaction(transaction);
    IVirtualMemory* memory = m_pParameters->GetCurrentMemory();
    if (found == nullptr || memory == nullptr)
        return;
    // Both sets are filled before any read, since a unit may stand behind its value in the same
    // reply.
    std::set<ULONG> replyIds;
    std::set<ULONG> unitIds;
    for (const auto& item : found->GetReplyItems())
    {
        if (item->m_kind != CTransactionItem::ParameterValue)
            continue;
        replyIds.insert(item->m_parameterId);
        IPrimitiveParameter* parameter = memory->GetPrimitiveParameter(item->m_parameterId);
        if (parameter->GetUnitParameter() != nullptr)
            unitIds.insert(parameter->GetUnitParameter()->AsParameter().GetId());
    }
    for (ULONG unit : unitIds)
    {
        // The reply is checked first: asking the optimizer marks ids as on their way, which must
        // not happen for a read that is then skipped. If the reply carries value 5 and its unit 6,
        // unit 6 needs no read of its own.
        if (replyIds.count(unit) != 0 || !m_pOptimizer->ReadCommandBringsNew(unit))
            continue;
        m_pOptimizer->Insert(unit);
        ReadParameter(unit);
    }
}

bool CCommunicationService::ExecuteTransactionActions(const CCommand& command, ULONG transaction, ActionSlot slot)
{
    const CTransaction* found = command.GetTransaction(transaction);
    // No such transaction means no actions to run, which counts as success.
    if (found == nullptr)
        return true;
    const bool read = slot == PreRead || slot == PostRead;
    return ForEachParameterValue(read ? found->GetReplyItems() : found->GetRequestItems(),
                                 [this, slot](ULONG id) { return ExecuteAction(id, slot); });
}

bool CCommunicationService::HasPreWriteAction(ULONG parameterId)
{
    // Without operations no action could run, so the answer is false even if the parameter names
    // one.
    if (m_pOperations == nullptr)
        return false;
    CValuesGuard lock(m_pParameters->ValuesLock());
    IVirtualMemory* memory = m_pParameters->GetCurrentMemory();
    auto* actions = dynamic_cast<IParameterAction*>(memory != nullptr ? memory->GetParameter(parameterId) : nullptr);
    return actions != nullptr && actions->GetPreWriteAction() != 0;
}

// These four answer false on failure, where ExecutePossibleActions throws.
bool CCommunicationService::ExecutePreReadAction(ULONG parameterId) { return ExecuteAction(parameterId, PreRead); }
bool CCommunicationService::ExecutePreWriteAction(ULONG parameterId) { return ExecuteAction(parameterId, PreWrite); }
bool CCommunicationService::ExecutePostReadAction(ULONG parameterId) { return ExecuteAction(parameterId, PostRead); }
bool CCommunicationService::ExecutePostWriteAction(ULONG parameterId) { return ExecuteAction(parameterId, PostWrite); }

// True means the action succeeded or there was none to run; false means it declined or threw.
bool CCommunicationService::ExecuteAction(ULONG parameterId, ActionSlot slot)
{
    if (m_pOperations == nullptr)
        return true;
    IVirtualMemory* memory = m_pParameters->GetCurrentMemory();
    // The cast of a null pointer gives null, so a missing memory, an unknown parameter and one
    // without actions all end in the check below.
    auto* actions = dynamic_cast<IParameterAction*>(memory != nullptr ? memory->GetParameter(parameterId) : nullptr);
    if (actions == nullptr)
        return true;
    ULONG actionId = 0;
    switch (slot)
    {
    case PreRead: actionId = actions->GetPreReadAction(); break;
    case PreWrite: actionId = actions->GetPreWriteAction(); break;
    case PostRead: actionId = actions->GetPostReadAction(); break;
    case PostWrite: actionId = actions->GetPostWriteAction(); break;
    }
    if (actionId == 0)
        return true;
    CBaseException failure;
    try
    {
        return m_pOperations->ExecuteMethod(actionId, _bstr_t(u""));
    }
    KR70_CATCH_CAPTURE(failure, u"CCommunicationService::ExecuteAction")
    Log(m_pCommonServices, 0, _bstr_t(u"Error executing action"), failure.GetMessage());
    // The exception stops here. Callers see the same false as for an action that declines; only
    // the log tells them apart.
    return false;
}

void CCommunicationService::SetIsCommunicating(bool communicating)
{
    try
    {
        // The controls hear changes only: true, true, false sends two notifications.
        if (communicating == m_communicating)
            return;
        // Stored before the notification, so the state holds even if notifying throws.
        m_communicating = communicating;
        if (m_pUIManager != nullptr)
            m_pUIManager->NotifyAll(NotifyDtmInfo, communicating ? _bstr_t(u"<DTMInfo isCommunicating='1' />")
                                                                 : _bstr_t(u"<DTMInfo isCommunicating='0' />"));
    }
    catch (...)
    {
        // A failed notification is logged and does not end the communication under way.
        Log(m_pCommonServices, 0, _bstr_t(u"Unknown Error"), _bstr_t(u"CCommunicationService::SetIsCommunicating"));
    }
}

// The details of the failure go to the log alone; the frame and the exception thrown at the end
// carry general texts.
void CCommunicationService::SignalSyncronizerCommunicationError(CBaseException& failure)
{
    Log(m_pCommonServices, 0, _bstr_t(u"Error during communication with synchronizer!"),
        failure.Format(_bstr_t(u"%s %m %d")));
    if (m_pNotification != nullptr)
        m_pNotification->SignalError(GetText(_bstr_t(u"DEVICE_COMMUNICATION_ERROR")));
    if (m_pOptimizer)
        m_pOptimizer->Clear();
    // Must come before the throw, or the controls would go on showing communication.
    SetIsCommunicating(false);
    throw CBaseException(KR70_POSITION(u"CCommunicationService::SignalSyncronizerCommunicationError"),
                         _bstr_t(u"Error during communication with synchronizer!"), _bstr_t(u""));
}

void CCommandIdentifierHelper::Parse(CCommandIdentifier& identifier, const _bstr_t& text)
{
    IXMLDOMDocument2Ptr document = GetXMLLoader()->LoadFromString(text, false, GetNullNamespaceManager());
    IXMLDOMNodePtr node = document->selectSingleNode(_bstr_t(u"CommandIdentifier"));
    if (node == nullptr)
        return;
    // Both numbers are converted before either is stored, so a failing conversion leaves the
    // identifier as it was.
    const UCHAR command = CConversions::to_uchar(CXMLUtilities::GetNodeValue(node, u"./@commandNumber", true), 10);
    const UCHAR transaction =
        CConversions::to_uchar(CXMLUtilities::GetNodeValue(node, u"./@commandTransaction", true), 10);
    identifier.m_commandNumber = command;
    identifier.m_transactionNumber = transaction;
}
