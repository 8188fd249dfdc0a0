/*
 * Carries commands to a HART device and turns the outcome into memory values, messages and return
 * codes. Reads and writes wrap the exchange in the command's pre and post actions; the exchange
 * assembles the request, takes the access, sends, unpacks the reply into the current parameter
 * memory, repeats while the device is busy and then analyses the status. A write also remembers
 * its request values, so that what the actions prepared does not stay behind. The busy counter is
 * shared by the nested exchanges of one retry chain. The raw variant leaves out retries and
 * analysis.
 */
#include "DeviceModel/Hart/HARTCommunicationService.h"

#include "Common/Conversions.h"
#include "DeviceModel/Hart/AutoHARTAccessRelease.h"
#include "DeviceModel/Hart/BaseLibraryInterfaces.h"
#include "DeviceModel/Parameters/CheckedFormat.h"
#include "DeviceModel/Hart/CommandAssembler.h"
#include "DeviceModel/Hart/CommandSelection.h"
#include "DeviceModel/Hart/CommunicationOptimizer.h"
#include "DeviceModel/Hart/HARTFailureReason.h"
#include "DeviceModel/Hart/HARTResponseCode.h"
#include "DeviceModel/Parameters/ICommonServices.h"
#include "DeviceModel/Parameters/INameLookup.h"
#include "Dtm/DeviceModel/CommunicationRequest.h"
#include "Dtm/DeviceModel/IParameter.h"
#include "Dtm/DeviceModel/IParameterBufferAdministration.h"
#include "Dtm/DeviceModel/IParameters.h"
#include "Dtm/DeviceModel/IValueWrapper.h"
#include "Dtm/DeviceModel/IVirtualMemory.h"
#include "Dtm/HART/IHartAccess.h"
#include "Dtm/Frame/IControlNotification.h"
#include "Dtm/Frame/IDTMStatus.h"
#include "Framework/CatchChain.h"
#include "Framework/DeviceModelLogger.h"
#include "Framework/IDTMNotification.h"
#include "Framework/LanguageSupport.h"
#include "Framework/Logger.h"
#include "Framework/XMLLoaderImpl.h"
#include "Framework/XMLUtilities.h"
#include "Framework/XmlTextTemplate.h"
#include "Framework/BinaryBuffer.h"
#include "Framework/Threading/AutoLock.h"
#include "DeviceModel/Parameters/ValueWrapper.h"
#include "Contracts/ControlNotifications.h"

#include <vector>

namespace
{
// A mask for one bit of the device status byte: 0x50 & 0x10 gives 0x10 and counts as set, 0x40 &
// 0x10 gives 0.
constexpr BYTE kMoreStatusAvailable = 0x10;
// A value of the command response. The same number in a communication status does not mean busy,
// so the kind has to be tested with it.
constexpr BYTE kBusy = 32;
constexpr ULONG kMoreStatusCommand = 48;

// The ResponseCodeInfo element (responseCodeHelp stays empty) through the DOM.
_bstr_t BuildResponseCodeInfo(const _bstr_t& commandNumber, const _bstr_t& transaction, const _bstr_t& responseCode,
                              const _bstr_t& type, const _bstr_t& description)
{
    // The attributes start empty and are set through the DOM, which escapes characters such as an
    // ampersand in the description when the element is serialised.
    IXMLDOMDocument2Ptr document = GetXMLLoader()->LoadFromString(
        _bstr_t(u"<ResponseCodeInfo commandNumber='' commandTransaction='' responseCode='' responseCodeType='' "
                u"responseCodeDescription='' responseCodeHelp=''/>"),
        false, GetNullNamespaceManager());
    IXMLDOMNodePtr element = document->selectSingleNode(_bstr_t(u"//ResponseCodeInfo"));
    CXMLUtilities::SetAttributeValue(element, u"", u"commandNumber", _variant_t(commandNumber));
    CXMLUtilities::SetAttributeValue(element, u"", u"commandTransaction", _variant_t(transaction));
    CXMLUtilities::SetAttributeValue(element, u"", u"responseCode", _variant_t(responseCode));
    CXMLUtilities::SetAttributeValue(element, u"", u"responseCodeType", _variant_t(type));
    CXMLUtilities::SetAttributeValue(element, u"", u"responseCodeDescription", _variant_t(description));
    return element->Getxml();
}

// The same text, filled into what the serialiser made of the element once
// per process; through the DOM when a value would be escaped.
_bstr_t ResponseCodeInfo(const _bstr_t& commandNumber, const _bstr_t& transaction, const _bstr_t& responseCode,
                         const _bstr_t& type, const _bstr_t& description)
{
    // The marker must not need escaping and must not occur in the element itself, or the holes
    // could not be told from the fixed text.
    constexpr std::u16string_view kHole = u"KR70-HOLE";
    // Built on the first call and kept for the process; the initialisation of a local static is
    // thread-safe.
    static const CXmlTextTemplate element(
        BuildResponseCodeInfo(u"KR70-HOLE", u"KR70-HOLE", u"KR70-HOLE", u"KR70-HOLE", u"KR70-HOLE"), kHole);
    _bstr_t text;
    // Values go into the holes by position, so their order has to be that of the attributes in the
    // element: number, transaction, code, type, description.
    if (element.Fill({CXmlTextTemplate::View(commandNumber), CXmlTextTemplate::View(transaction),
                      CXmlTextTemplate::View(responseCode), CXmlTextTemplate::View(type),
                      CXmlTextTemplate::View(description)},
                     text))
        return text;
    return BuildResponseCodeInfo(commandNumber, transaction, responseCode, type, description);
}

bool Succeeded(const DataExchangeStatus& status)
{
    // Means the plain code 0 of a command response. A warning is not counted here, nor is a
    // communication status of 0.
    return status.kind == DataExchangeStatus::CommandResponse && status.value == 0;
}

// The bytes of a write's request values in both buffers of the current
// memory (the stored values and an open edit copy): taken before the
// pre-write actions run and again after them. What the actions prepared is
// for the command only: a write that does not happen gets every value back
// as it was, and after a write that happened a prepared value that nothing
// changed since (no reply, or a reply that echoed it) is put back as well; a
// value the reply changed is the device's and stays. All steps hold the
// registry's lock.
class StoredRequestValues
{
public:
    StoredRequestValues(IParameters* parameters, const CCommand* command, ULONG transaction) : m_pParameters(parameters)
    {
        // Each early return leaves m_values empty, and IsCurrent then turns the later calls into
        // no-ops. An unknown command, a missing transaction or a missing memory therefore needs no
        // handling by the caller.
        const CTransaction* found = command != nullptr ? command->GetTransaction(transaction) : nullptr;
        if (found == nullptr || parameters == nullptr)
            return;
        CValuesGuard lock(parameters->ValuesLock());
        m_pMemory = parameters->GetCurrentMemory();
        if (m_pMemory == nullptr)
            return;
        for (const auto& item : found->GetRequestItems())
        {
            // Items of other kinds have no parameter whose value could be put back.
            if (item->m_kind != CTransactionItem::ParameterValue)
                continue;
            IParameter* parameter = m_pMemory->GetParameter(item->m_parameterId);
            IValueWrapper* wrapper = parameter != nullptr ? parameter->GetValueWrapper() : nullptr;
            if (wrapper == nullptr)
                continue;
            // One snapshot for each of the two buffers, because an action may change either of
            // them.
            for (const bool current : {false, true})
            {
                // Offset and size are noted now, so putting back works on the raw buffer and does
                // not go through the parameter again.
                Stored value{current, wrapper->GetOffset(), std::vector<BYTE>(wrapper->GetSize(kWholeValue)), {}};
                // A buffer that is absent or too short gives no entry, so each entry in m_values
                // has valid bytes in before.
                if (Read(value, value.before))
                    m_values.push_back(std::move(value));
            }
        }
    }

    // After the pre-write actions.
    void TakePrepared()
    {
        if (!IsCurrent())
            return;
        CValuesGuard lock(m_pParameters->ValuesLock());
        for (Stored& value : m_values)
        {
            // Read takes its length from the vector, so it needs the full size first. If the read
            // fails the vector is emptied, which PutBackPrepared takes as nothing to undo.
            value.prepared.resize(value.before.size());
            if (!Read(value, value.prepared))
                value.prepared.clear();
        }
    }

    // The write did not happen.
    void PutBack()
    {
        if (!IsCurrent())
            return;
        CValuesGuard lock(m_pParameters->ValuesLock());
        // Written without a comparison: no reply was accepted for this write, so whatever stands
        // there now gives way to the bytes from before the actions.
        for (const Stored& value : m_values)
            Write(value, value.before);
    }

    // The write happened.
    void PutBackPrepared()
    {
        if (!IsCurrent())
            return;
        CValuesGuard lock(m_pParameters->ValuesLock());
        for (const Stored& value : m_values)
        {
            // Empty means the prepared bytes could not be read, equal means the actions left this
            // value alone. Neither has anything to undo.
            if (value.prepared.empty() || value.prepared == value.before)
                continue;
            std::vector<BYTE> now(value.before.size());
            // Example: before is 3 and the actions made it 50. If the memory still holds 50, it
            // goes back to 3; if the reply brought 49, the 49 stays.
            if (Read(value, now) && now == value.prepared)
                Write(value, value.before);
        }
    }

private:
    // One value in one of the two buffers. The vector prepared stays empty until TakePrepared has
    // read it.
    struct Stored
    {
        bool current;
        ULONG offset;
        std::vector<BYTE> before;
        std::vector<BYTE> prepared;
    };

    // Only into the memory the values came from, while it is still current.
    bool IsCurrent() const
    {
        // The test for entries comes first: entries exist only if the constructor found both the
        // registry and a memory, so neither pointer is null in what follows.
        return !m_values.empty() && m_pParameters->GetCurrentMemory() == m_pMemory;
    }
    bool Read(const Stored& value, std::vector<BYTE>& bytes) const
    {
        CBinaryBuffer* buffer = m_pMemory->GetBuffer(value.current);
        const auto size = static_cast<ULONG>(bytes.size());
        // Added in 64 bits so that the sum cannot wrap: offset 0xFFFFFFFE with size 4 would give 2
        // in 32 bits and pass the test.
        if (buffer == nullptr || static_cast<ULONGLONG>(value.offset) + size > buffer->GetLength())
            return false;
        buffer->Read(value.offset, bytes.data(), size);
        return true;
    }
    void Write(const Stored& value, const std::vector<BYTE>& bytes) const
    {
        CBinaryBuffer* buffer = m_pMemory->GetBuffer(value.current);
        const auto size = static_cast<ULONG>(bytes.size());
        // The bounds are tested again because the buffer may have gone or changed its length since
        // the snapshot; such a value is skipped. Mind the argument order: the buffer's Write takes
        // the size first and the offset last, its Read the other way round.
        if (buffer != nullptr && static_cast<ULONGLONG>(value.offset) + size <= buffer->GetLength())
            buffer->Write(size, bytes.data(), value.offset);
    }

    // Both pointers are borrowed. The object is meant for the span of one write.
    IParameters* m_pParameters;
    IVirtualMemory* m_pMemory = nullptr;
    std::vector<Stored> m_values;
};
} // namespace

CHARTCommunicationService::CHARTCommunicationService(IParameters* parameters, ICommonServices* commonServices,
                                                     IControlNotification* uiManager, IDTMNotification* notification,
                                                     IContainerServices* container)
    : CCommunicationService(parameters, notification, container, uiManager, commonServices)
{
    // The assembler has to exist before the optimizer, which is given a plain pointer to it.
    m_pAssembler = std::make_unique<CCommandAssembler>(this, commonServices, parameters);
    auto optimizer = std::make_unique<CCommunicationOptimizer>(
        m_pSelector.get(), m_pAssembler.get(), commonServices != nullptr ? commonServices->GetNameLookup() : nullptr,
        parameters);
    // A second, typed pointer to the object that m_pOptimizer owns, for the calls that need the
    // HART type. It has to be taken before the move and is valid as long as m_pOptimizer keeps
    // this object.
    m_hartOptimizer = optimizer.get();
    m_pOptimizer = std::move(optimizer);
}

CHARTCommunicationService::~CHARTCommunicationService() = default;

void CHARTCommunicationService::SetSleeper(Sleeper sleeper)
{
    // The pause before a busy retry goes through this function, so replacing it changes how the
    // service waits.
    m_sleep.Set(std::move(sleeper));
}

void CHARTCommunicationService::LogLevel(LONG level, const _bstr_t& message, const _bstr_t& details)
{
    // Without common services or without a logger the message is dropped; logging must not make a
    // command fail.
    IDeviceModelLogger* logger = m_pCommonServices != nullptr ? m_pCommonServices->GetLogger() : nullptr;
    if (logger != nullptr)
        logger->Log(level, message, details);
}

void CHARTCommunicationService::SetBaseLibraryInterfaces(CBaseLibraryInterfaces* interfaces)
{
    // Interfaces of another kind fail the cast and leave the present access as it is. Until an
    // access is set, Exchange fails with ErrorClassNotInitialized.
    if (auto* hart = dynamic_cast<CHartBaseLibraryInterfaces*>(interfaces))
        m_pHartAccess = hart->m_pHartAccess;
}

void CHARTCommunicationService::HandleCommunicationRequest(const CommunicationRequest& request)
{
    if (request.kind != CommunicationRequest::ExecuteCommand)
    {
        CCommunicationService::HandleCommunicationRequest(request);
        return;
    }
    CCommandIdentifier identifier;
    // The data field goes before the text field, which is read only when data is empty.
    CCommandIdentifierHelper::Parse(identifier, request.data.length() != 0 ? request.data : request.text);
    // The returned status is dropped here, so a refusal by the device reaches the user through the
    // analysis inside the exchange; exceptions go on to the caller.
    ExecuteCommand(identifier);
}

DataExchangeStatus CHARTCommunicationService::ExecuteCommand(const CCommandIdentifier& identifier)
{
    // Runs the bare exchange: no pre or post actions, and an error code of the device comes back
    // in the status, not as an exception.
    return Exchange(identifier, nullptr);
}

DataExchangeStatus CHARTCommunicationService::Exchange(const CCommandIdentifier& identifier,
                                                       const WrittenValue* written)
{
    // Without a UI manager, or with notifications switched off, the start of the communication is
    // not announced.
    const bool announce = m_pUIManager != nullptr && m_notify;
    if (announce)
        SetIsCommunicating(true);

    DataExchangeStatus status;
    // DataExchange fills the status by reference; it starts with defined values.
    status.deviceStatus = 0;
    status.kind = DataExchangeStatus::CommandResponse;
    status.value = 0;

    CBaseException failure;
    try
    {
        // Assembled before the access is taken, so a request that cannot be built does not occupy
        // the device.
        const _bstr_t request =
            m_pAssembler->AssembleRequest(identifier.m_transactionNumber, identifier.m_commandNumber, written);
        // Without the HART access nothing reaches the device: a failure, not a success.
        if (m_pHartAccess == nullptr)
            throw CBaseException(KR70_POSITION(u"CHARTCommunicationService::ExecuteCommand"), ErrorClassNotInitialized,
                                 _bstr_t(u""));
        CAutoHARTAccessRelease ownership(*m_pHartAccess, kOwnershipWait);
        // Connects on demand, and only while the access is held.
        if (!m_pHartAccess->IsConnected())
            m_pHartAccess->ConnectStored();
        // The optimizer is told once the connection stands and directly before the command goes
        // out; a failure before this point is not reported to it as a sent command.
        m_hartOptimizer->CommandAtTheWire(identifier);
        // The command number travels as one byte, so it has to lie between 0 and 255.
        const _bstr_t reply =
            m_pHartAccess->DataExchange(static_cast<BYTE>(identifier.m_commandNumber), status, request);
        // Given back as soon as the reply is there: unpacking it needs the memory, not the device.
        ownership.Release();

        // Fetched after the exchange, as the reply belongs into the memory that is current now.
        IVirtualMemory* memory = m_pParameters->GetCurrentMemory();
        if (memory == nullptr)
            throw std::runtime_error("No current parameter memory");
        // Stored before the response code is looked at, so the device status is kept for refused
        // commands too.
        memory->SetValue(0, &status.deviceStatus);
        // A warning comes with the command carried out and its reply data.
        // A reply without data is as short as can be: the values it should
        // carry were not received. A short reply is a failed read, told as a
        // broken reply: what came is written, the rest is marked not
        // received, and the operation that asked does not take the old
        // values for the device's.
        if (status.value != 0 && !IsWarning(status, identifier))
            m_pAssembler->InvalidateReply(identifier);
        else if (!m_pAssembler->ExtractReply(identifier, reply))
            throw CBaseException(KR70_POSITION(u"CHARTCommunicationService::ExecuteCommand"),
                                 ErrorInvalidCommunicationData, _bstr_t(u"Reply too short"));
    }
    KR70_CATCH_CAPTURE(failure, u"CHARTCommunicationService::ExecuteCommand")
    if (failure.IsSet())
    {
        // A reply to another command brought none of this command's values.
        if (failure.GetErrorCode() == ErrorUnexpectedResponse)
        {
            // Has its own try: if the marking fails as well, that is only logged and the first
            // failure remains the one that is signalled and thrown.
            try
            {
                m_pAssembler->InvalidateReply(identifier);
            }
            KR70_CATCH_LOG(_bstr_t(u""), u"CHARTCommunicationService::ExecuteCommand")
        }
        GetLogger()->Log(1, _bstr_t(u""), failure.GetPosition(), failure.GetMessage(), failure.GetDescription());
        // After a failure the optimizer starts again from an empty state.
        if (m_pOptimizer)
            m_pOptimizer->Clear();
        SetIsCommunicating(false);
        SignalCommandFailure(identifier, CHARTFailureReason::ForExchange(failure));
        // The capture carries this method's position already.
        throw failure;
    }

    // Stays empty unless a retry was made. If it is filled, its status replaces the busy one as
    // the result.
    std::optional<DataExchangeStatus> retried;
    try
    {
        // A busy answer has already marked the reply's values as not received, since IsWarning
        // excludes it. A retry that succeeds runs through Exchange again and fills them.
        retried = HandleBusyResponse(status, identifier, written);
    }
    catch (...)
    {
        // A failed retry ends the chain: the next execution starts afresh.
        m_busyRetryCounter = 0;
        throw;
    }
    // Must come after HandleBusyResponse, which reads the counter to report a successful retry,
    // and before the analysis, which may start another command with retries of its own.
    m_busyRetryCounter = 0;
    if (announce)
        SetIsCommunicating(false);
    // In a retry chain the innermost exchange is analysed first and the earlier busy answers after
    // it, while the nested calls return.
    AnalyseDataExchangeStatus(status, identifier);
    return retried ? *retried : status;
}

std::optional<DataExchangeStatus> CHARTCommunicationService::HandleBusyResponse(const DataExchangeStatus& status,
                                                                                const CCommandIdentifier& identifier,
                                                                                const WrittenValue* written)
{
    const bool busy = status.kind == DataExchangeStatus::CommandResponse && status.value == kBusy;
    // The comparison includes the limit and the counter starts at 0. With a limit of 3, retries
    // are made at 0, 1, 2 and 3: four retries, so five exchanges at most.
    if (busy && m_busyRetryCounter <= kBusyRetryLimit)
    {
        LogLevel(1,
                 FormatText(_bstr_t(u"HART Command %d, Transaction %d failed because the device is busy. Retry to "
                                    u"communicate."),
                            {static_cast<LONG>(identifier.m_commandNumber),
                             static_cast<LONG>(identifier.m_transactionNumber)}),
                 _bstr_t(u""));
        m_sleep(kBusyWait);
        // Counted before the nested call, because that call comes back into this method and
        // decides by the counter whether to go on.
        ++m_busyRetryCounter;
        // A retried write sends the same value again.
        return Exchange(identifier, written);
    }
    if (busy)
    {
        const _bstr_t text = FormatText(GetText(_bstr_t(u"COMMUNICATION_HART_RETRIES_EXCEEDED")),
                                        {static_cast<LONG>(identifier.m_commandNumber),
                                         static_cast<LONG>(identifier.m_transactionNumber)});
        // The user is told here, once for the whole chain; ReportRefusal leaves out the signal for
        // a busy device for this reason.
        if (m_pNotification != nullptr && !CallerTells(CHARTFailureReason::ForBusyDevice()))
            m_pNotification->SignalError(text);
        LogLevel(0, text, _bstr_t(u""));
        // No retry took place at this level, so the caller keeps the busy status, which
        // FailureReason later turns into a failure.
        return std::nullopt;
    }
    // A counter above 0 shows that this success ends a retry chain; a command that succeeds at
    // once logs nothing here.
    if (m_busyRetryCounter > 0 && Succeeded(status))
        LogLevel(1,
                 FormatText(_bstr_t(u"HART Command %d, Transaction %d: Retry of communication successful."),
                            {static_cast<LONG>(identifier.m_commandNumber),
                             static_cast<LONG>(identifier.m_transactionNumber)}),
                 _bstr_t(u""));
    return std::nullopt;
}

void CHARTCommunicationService::AnalyseDataExchangeStatus(const DataExchangeStatus& status,
                                                          const CCommandIdentifier& identifier)
{
    try
    {
        // Fetches the additional status when the device announces it and the command table has the
        // command. The command itself is excepted: its own reply may carry the same bit, and it
        // would call itself without end.
        if ((status.deviceStatus & kMoreStatusAvailable) != 0 && identifier.m_commandNumber != kMoreStatusCommand &&
            m_pAssembler->GetCommand(kMoreStatusCommand) != nullptr)
            ExecuteCommand(CCommandIdentifier(kMoreStatusCommand, 0));
        // Reported to the controls as a decimal number, and independently of
        // m_skipResponseAnalysis, which holds back just the step below.
        if (status.kind == DataExchangeStatus::CommunicationStatus && status.value != 0 && m_pUIManager != nullptr)
            m_pUIManager->NotifyAll(NotifyCommunicationStatus, CConversions::to_string(static_cast<int>(status.value)));
        if (!m_skipResponseAnalysis)
            AnalyseResponseCode(status, identifier);
    }
    // The command is finished by now, so a failure in the analysis, including one of the
    // additional status command, is logged and does not change its result.
    KR70_CATCH_LOG(_bstr_t(u""), u"CHARTCommunicationService::AnalyseDataExchangeStatus")
}

void CHARTCommunicationService::AnalyseResponseCode(const DataExchangeStatus& status,
                                                    const CCommandIdentifier& identifier)
{
    // The value of a communication status is no response code and must not be looked up in the
    // tables.
    if (status.kind != DataExchangeStatus::CommandResponse)
        return;
    // The code tables belong to the HART types. If the command or the transaction is unknown or of
    // another type, the analysis ends without a message.
    auto* command = dynamic_cast<const CHARTCommand*>(m_pAssembler->GetCommand(identifier.m_commandNumber));
    auto* transaction =
        command != nullptr ? dynamic_cast<const CHARTTransaction*>(command->GetTransaction(identifier.m_transactionNumber))
                           : nullptr;
    if (transaction == nullptr)
        return;
    // The transaction's own table goes first and the command's is the fallback, so a code defined
    // in both takes the transaction's meaning.
    const CHARTResponseCode* code = transaction->GetResponseCode(status.value);
    if (code == nullptr)
        code = command->GetResponseCode(status.value);
    if (code == nullptr)
    {
        // This also covers code 0 when neither table defines it. The controls are not notified,
        // since there is no type or description to send.
        LogLevel(1, _bstr_t(u"Unknown response code received"),
                 FormatText(_bstr_t(u"No response code defined for Command %d Transaction %d. Command response was: %d"),
                            {static_cast<LONG>(identifier.m_commandNumber),
                             static_cast<LONG>(identifier.m_transactionNumber), static_cast<LONG>(status.value)}));
        return;
    }

    const _bstr_t description = GetText(code->m_descriptionKey);
    if (m_pUIManager != nullptr)
    {
        const _bstr_t commandNumber = CConversions::to_string(static_cast<unsigned int>(identifier.m_commandNumber));
        const _bstr_t transaction = CConversions::to_string(static_cast<unsigned int>(identifier.m_transactionNumber));
        // Sent for success as well as for errors; the return for code 0 comes after it.
        m_pUIManager->NotifyAll(NotifyResponseCode,
                                ResponseCodeInfo(commandNumber, transaction,
                                                 CConversions::to_string(static_cast<int>(status.value)),
                                                 CConversions::to_string(static_cast<int>(code->m_type)), description));
    }

    if (status.value == 0)
        return;
    const _bstr_t message = FormatText(GetText(_bstr_t(u"HART_COMMUNICATION_SERVICE_RESPONSE_CODE_MESSAGE")),
                                       {static_cast<LONG>(identifier.m_commandNumber),
                                        static_cast<LONG>(identifier.m_transactionNumber),
                                        static_cast<LONG>(status.value), description});
    // A busy answer is logged but opens no dialog: during a retry chain the user would otherwise
    // have to confirm one for each attempt.
    if (status.value != kBusy)
        ShowResponseCodeMessage(code->m_type, message);
    LogLevel(3, message, _bstr_t(u""));
}

void CHARTCommunicationService::ShowResponseCodeMessage(LONG type, const _bstr_t& message)
{
    // Types 3 to 6 open the dialog, both ends included. Types such as 2 or 7 have just the
    // notification and the log entry.
    if (type < 3 || type > 6)
        return;
    m_userDialog.ShowDialog(MessageType_messageStop, GetText(_bstr_t(u"RESPONSE_CODE")), message,
                            MessageButtons_buttonsOk, MessageDefault_buttonOk);
}

// Returns the reply text itself. Failures are logged and signalled but not thrown, and there is no
// busy retry and no analysis, so the caller has to look at the status.
_bstr_t CHARTCommunicationService::ExecuteCommandRaw(const CCommandIdentifier& identifier, DataExchangeStatus& status)
{
    const bool announce = m_pUIManager != nullptr && m_notify;
    if (announce)
        SetIsCommunicating(true);
    _bstr_t result(u"");
    CBaseException failure;
    // Every kind of failure (not only framework exceptions) ends the
    // communicating state and clears the optimizer.
    try
    {
        const _bstr_t request =
            m_pAssembler->AssembleRequest(identifier.m_transactionNumber, identifier.m_commandNumber);
        // Unlike in Exchange, a missing access is no failure here: the result is empty and the
        // status stays as the caller passed it in.
        if (m_pHartAccess != nullptr)
        {
            CAutoHARTAccessRelease ownership(*m_pHartAccess, kRawOwnershipWait);
            if (!m_pHartAccess->IsConnected())
                m_pHartAccess->ConnectStored();
            m_hartOptimizer->CommandAtTheWire(identifier);
            const _bstr_t reply =
                m_pHartAccess->DataExchange(static_cast<BYTE>(identifier.m_commandNumber), status, request);
            ownership.Release();
            // Taken over before the memory is touched, so the caller gets the reply even if
            // storing it fails.
            result = reply;
            IVirtualMemory* memory = m_pParameters->GetCurrentMemory();
            if (memory == nullptr)
                throw std::runtime_error("No current parameter memory");
            memory->SetValue(0, &status.deviceStatus);
            // Values are stored for code 0 alone. With any other code, a warning included, the
            // reply is returned but not unpacked, and a reply that is too short raises no failure.
            if (status.value == 0)
                m_pAssembler->ExtractReply(identifier, reply);
        }
    }
    KR70_CATCH_CAPTURE(failure, u"CHARTCommunicationService::ExecuteCommandRaw")
    if (failure.IsSet())
    {
        INameLookup* lookup = m_pCommonServices != nullptr ? m_pCommonServices->GetNameLookup() : nullptr;
        const CCommand* command = m_pAssembler->GetCommand(identifier.m_commandNumber);
        // The command's own name is preferred. Otherwise the lookup is asked with the number moved
        // up by 30000, for example 30048 for command 48; without a lookup the name is empty.
        const _bstr_t name = command != nullptr ? command->GetName()
                             : lookup != nullptr ? lookup->GetNameForID(identifier.m_commandNumber + 30000)
                                                 : _bstr_t(u"");
        LogLevel(0, _bstr_t(u"Error reading from device."),
                 FormatText(_bstr_t(u"Error during execution of command %s; number %u transaction %u \n"),
                            {name, identifier.m_commandNumber, identifier.m_transactionNumber}));
        // The failure ends here; the method goes on to close the communicating state and returns
        // what it has.
        SignalSyncronizerCommunicationError(failure);
    }
    if (announce)
        SetIsCommunicating(false);
    return result;
}

void CHARTCommunicationService::PlaceIndexValues(const std::vector<CommandIndexValue>& values)
{
    IVirtualMemory* memory = m_pParameters->GetCurrentMemory();
    // The frame's thread reads these values under the registry's lock.
    CValuesGuard lock(m_pParameters->ValuesLock());
    for (const CommandIndexValue& value : values)
    {
        // An unknown index parameter ends the whole operation. Index values placed before it in
        // the list stay in the memory.
        IParameter* parameter = memory->GetParameter(value.indexParameterId);
        if (parameter == nullptr)
            throw std::runtime_error("Parameter is unknown");
        IValueWrapper* wrapper = parameter->GetValueWrapper();
        // The parameter's size picks the setter, and the value is cut to that width: 258 placed in
        // a one-byte index becomes 2.
        switch (wrapper->GetSize(kWholeValue))
        {
        case 1: wrapper->SetUInt8(static_cast<BYTE>(value.indexValue), kWholeValue); break;
        case 2: wrapper->SetUInt16(static_cast<USHORT>(value.indexValue), kWholeValue); break;
        // A three-byte index goes through the 32-bit setter as well.
        case 3:
        case 4: wrapper->SetUInt32(value.indexValue, kWholeValue); break;
        // Other sizes are left unwritten without an error.
        default: break;
        }
    }
}

CCommandIdentifier CHARTCommunicationService::GetCommandIdentifierForParameterRead(ULONG parameterId)
{
    try
    {
        // The selector's second argument chooses between reading (false) and writing (true).
        CCommandIdentifier identifier = m_pSelector->GetCommandIdentifierForParameter(parameterId, false);
        // The command found may address its parameter through indexes, which have to be in the
        // memory before the identifier is used for a request.
        PlaceIndexValues(identifier.m_readIndexValues);
        return identifier;
    }
    catch (...)
    {
        // Brings every kind of exception into the framework's type, so that the parameter's name
        // can be added to the description before it is logged and thrown on.
        CBaseException failure = CaptureCurrentException(
            KR70_POSITION(u"CHARTCommunicationService::GetCommandIdentifierForParameterRead"));
        INameLookup* lookup = m_pCommonServices != nullptr ? m_pCommonServices->GetNameLookup() : nullptr;
        failure.SetDescription(failure.GetDescription() +
                               FormatText(_bstr_t(u"\nCan't find an identifier to read parameter: %s"),
                                          {lookup != nullptr ? lookup->GetNameForID(parameterId) : _bstr_t(u"")}));
        GetLogger()->Log(1, _bstr_t(u""), failure.GetPosition(), failure.GetMessage(), failure.GetDescription());
        throw failure;
    }
}

CCommandIdentifier CHARTCommunicationService::GetCommandIdentifierForParameterWrite(ULONG parameterId)
{
    try
    {
        CCommandIdentifier identifier = m_pSelector->GetCommandIdentifierForParameter(parameterId, true);
        PlaceIndexValues(identifier.m_writeIndexValues);
        // Needed when indexes were placed. The commit covers the whole working copy and not the
        // indexes alone; a write without indexes leaves the working copy uncommitted.
        if (!identifier.m_writeIndexValues.empty())
            m_pParameters->GetCurrentMemory()->GetBufferAdministration()->CommitWholeWorkingCopy();
        return identifier;
    }
    catch (...)
    {
        // As for reading: the caller receives a framework exception that names the parameter,
        // whatever was thrown first.
        CBaseException failure = CaptureCurrentException(
            KR70_POSITION(u"CHARTCommunicationService::GetCommandIdentifierForParameterWrite"));
        INameLookup* lookup = m_pCommonServices != nullptr ? m_pCommonServices->GetNameLookup() : nullptr;
        failure.SetDescription(failure.GetDescription() +
                               FormatText(_bstr_t(u"\nCan't find an identifier to write parameter: %s."),
                                          {lookup != nullptr ? lookup->GetNameForID(parameterId) : _bstr_t(u"")}));
        GetLogger()->Log(1, _bstr_t(u""), failure.GetPosition(), failure.GetMessage(), failure.GetDescription());
        throw failure;
    }
}

void CHARTCommunicationService::ExecuteReadCommand(const CCommandIdentifier& identifier)
{
    // A command missing from the table is no error here; just its actions are skipped.
    const CCommand* command = m_pAssembler->GetCommand(identifier.m_commandNumber);
    if (command != nullptr)
        ExecutePossibleActions(*command, identifier.m_transactionNumber, PreRead);
    const DataExchangeStatus status = ExecuteCommand(identifier);
    // A read that the device did not carry out brought no values: it fails.
    const _bstr_t reason = FailureReason(status, identifier);
    if (reason.length() != 0)
    {
        // The same text goes to the log, to the user and into the exception, so all three agree.
        const _bstr_t text = ReportRefusal(status, identifier, reason);
        throw CBaseException(KR70_POSITION(u"CHARTCommunicationService::ExecuteReadCommand"), text, _bstr_t(u""));
    }
    // Reached only when the read was carried out, so the post-read actions do not work on values
    // that were not received.
    if (command != nullptr)
        ExecutePossibleActions(*command, identifier.m_transactionNumber, PostRead);
}

BYTE CHARTCommunicationService::ExecuteWriteCommand(const CCommandIdentifier& identifier, const WrittenValue* written)
{
    const CCommand* command = m_pAssembler->GetCommand(identifier.m_commandNumber);
    // What the pre-write actions prepare in the values is for this command
    // only: the memory keeps what the user stored (or what the device echoed).
    StoredRequestValues stored(m_pParameters, command, identifier.m_transactionNumber);
    // A pre-write action prepares the value in the memory: it is given the
    // write's own value there, and what it prepared is what the command sends.
    const bool prepares = command != nullptr && written != nullptr && HasPreWriteAction(written->parameterId);
    // Declared outside the try because sent may point to it; it has to live through the exchange
    // and its retries.
    WrittenValue prepared;
    const WrittenValue* sent = written;
    DataExchangeStatus status;
    try
    {
        // Comes after the snapshot in stored and before the actions. Example: the memory holds 3
        // and 5 is to be written; the action finds 5, makes it 50, and 50 is sent.
        if (prepares)
            PlaceValue(*written);
        if (command != nullptr)
            ExecutePossibleActions(*command, identifier.m_transactionNumber, PreWrite);
        if (prepares)
        {
            prepared = TakeValue(written->parameterId);
            // TakeValue returns just the id and the bytes, so the other values of this write have
            // to be carried over by hand.
            prepared.others = written->others;
            sent = &prepared;
        }
        // Has to lie between the actions and the exchange: later, a difference from these bytes is
        // taken as a change made by the reply.
        stored.TakePrepared();
        status = Exchange(identifier, sent);
    }
    catch (...)
    {
        // Covers a failing action as well as a failing exchange; the exception then goes on
        // unchanged.
        stored.PutBack();
        throw;
    }
    // Only an error refuses the write; a warning says the device took it.
    const _bstr_t reason = FailureReason(status, identifier);
    if (reason.length() != 0)
    {
        stored.PutBack();
        ReportRefusal(status, identifier, reason);
        // 0 tells the caller of success, so a refusal must not return it; 0xFF takes its place.
        return status.value != 0 ? status.value : static_cast<BYTE>(0xFF);
    }
    // Done before the post-write actions, so they no longer find the prepared values in the
    // memory.
    stored.PutBackPrepared();
    // Set after an accepted write only. The cast gives null for a missing notification or one
    // without this interface, and the flag is then skipped.
    if (auto* dtmStatus = dynamic_cast<IDTMStatus*>(m_pNotification))
        dtmStatus->SetIsModifiedInDevice(true);
    if (command != nullptr)
        ExecutePossibleActions(*command, identifier.m_transactionNumber, PostWrite);
    return 0;
}

void CHARTCommunicationService::PlaceValue(const WrittenValue& written)
{
    CValuesGuard lock(m_pParameters->ValuesLock());
    IVirtualMemory* memory = m_pParameters->GetCurrentMemory();
    IParameter* parameter = memory != nullptr ? memory->GetParameter(written.parameterId) : nullptr;
    IValueWrapper* wrapper = parameter != nullptr ? parameter->GetValueWrapper() : nullptr;
    // The sizes have to match, because SetData copies by the parameter's size: two bytes for a
    // four-byte parameter are not placed, and no error is raised.
    if (wrapper != nullptr && wrapper->GetSize(kWholeValue) == written.bytes.size())
        wrapper->SetData(written.bytes.data(), kWholeValue);
}

WrittenValue CHARTCommunicationService::TakeValue(ULONG parameterId)
{
    CValuesGuard lock(m_pParameters->ValuesLock());
    // Returned with empty bytes when the memory, the parameter or its wrapper is missing.
    WrittenValue taken{parameterId, {}};
    IVirtualMemory* memory = m_pParameters->GetCurrentMemory();
    IParameter* parameter = memory != nullptr ? memory->GetParameter(parameterId) : nullptr;
    IValueWrapper* wrapper = parameter != nullptr ? parameter->GetValueWrapper() : nullptr;
    if (wrapper != nullptr)
    {
        const BYTE* data = wrapper->GetData(kWholeValue);
        // Copied while the lock is held, as the pointer leads into data that others may change
        // afterwards.
        taken.bytes.assign(data, data + wrapper->GetSize(kWholeValue));
    }
    return taken;
}

const CHARTResponseCode* CHARTCommunicationService::FindResponseCode(const CCommandIdentifier& identifier, BYTE value) const
{
    auto* command = dynamic_cast<const CHARTCommand*>(m_pAssembler->GetCommand(identifier.m_commandNumber));
    // Without the command there is no table at all. A missing transaction is tolerated, and the
    // command's table is still asked.
    if (command == nullptr)
        return nullptr;
    auto* transaction = dynamic_cast<const CHARTTransaction*>(command->GetTransaction(identifier.m_transactionNumber));
    const CHARTResponseCode* code = transaction != nullptr ? transaction->GetResponseCode(value) : nullptr;
    return code != nullptr ? code : command->GetResponseCode(value);
}

bool CHARTCommunicationService::IsWarning(const DataExchangeStatus& status, const CCommandIdentifier& identifier) const
{
    // Busy is excluded before the table is asked: the command was not carried out, whatever type
    // the table gives that code.
    if (status.kind != DataExchangeStatus::CommandResponse || status.value == 0 || status.value == kBusy)
        return false;
    const CHARTResponseCode* code = FindResponseCode(identifier, status.value);
    // A code that the tables do not know is no warning, so it counts as an error.
    return code != nullptr && (code->m_type == kMiscellaneousWarning || code->m_type == kDataEntryWarning);
}

_bstr_t CHARTCommunicationService::FailureReason(const DataExchangeStatus& status,
                                                 const CCommandIdentifier& identifier) const
{
    // Tested first, since the value means something else here than in a command response. An empty
    // text stands for success throughout this method.
    if (status.kind == DataExchangeStatus::CommunicationStatus)
        return status.value == 0 ? _bstr_t(u"") : CHARTFailureReason::ForCommunicationStatus(status.value);
    if (status.value == 0 || IsWarning(status, identifier))
        return _bstr_t(u"");
    // Has its own reason, the one HandleBusyResponse also uses, and does not depend on the
    // command's table.
    if (status.value == kBusy)
        return CHARTFailureReason::ForBusyDevice();
    // An error of the command's table, or a code the table does not know.
    const CHARTResponseCode* code = FindResponseCode(identifier, status.value);
    // For an unknown code the description is empty and the reason rests on the number.
    return CHARTFailureReason::ForResponseCode(status.value,
                                               code != nullptr ? GetText(code->m_descriptionKey) : _bstr_t(u""));
}

void CHARTCommunicationService::SignalCommandFailure(const CCommandIdentifier& identifier, const _bstr_t& reason)
{
    // For exchanges that failed with an exception; refusals by the device go through ReportRefusal
    // instead. CallerTells decides whether the signal is left out.
    if (m_pNotification != nullptr && !CallerTells(reason))
        m_pNotification->SignalError(CommandFailureText(identifier, reason));
}

_bstr_t CHARTCommunicationService::CommandFailureText(const CCommandIdentifier& identifier,
                                                      const _bstr_t& reason) const
{
    return FormatText(GetText(_bstr_t(u"HART_COMMUNICATION_COMMAND_FAILED")),
                      {static_cast<LONG>(identifier.m_commandNumber),
                       static_cast<LONG>(identifier.m_transactionNumber), reason});
}

_bstr_t CHARTCommunicationService::ReportRefusal(const DataExchangeStatus& status,
                                                 const CCommandIdentifier& identifier, const _bstr_t& reason)
{
    const _bstr_t text = CommandFailureText(identifier, reason);
    // Logged in each case, even when the signal below is left out.
    LogLevel(0, _bstr_t(u"The device did not carry out the command"), text);
    // A device busy beyond the retries was signalled when the retries ended.
    const bool busy = status.kind == DataExchangeStatus::CommandResponse && status.value == kBusy;
    if (!busy && m_pNotification != nullptr && !CallerTells(reason))
        m_pNotification->SignalError(text);
    // Handed back so that a read can throw with it; a write ignores it and returns the code.
    return text;
}
