/*
 * Executes one HART command, checks the reply against the method's masks and repeats or aborts
 * accordingly. Both built-ins enter through Execute, which calls ExecuteCommand; a retry calls
 * Execute again from inside it, so repetitions nest and share m_retryCounter. Abort masks are
 * checked before retry masks, and additional status is read only when neither matched. Failures
 * inside the exchange are gathered at the end of ExecuteCommand and leave as one exception type
 * with the code ExchangeFailed.
 */
#include "DeviceModel/Methods/HARTBuiltInComBase.h"

#include "DeviceModel/Hart/Command.h"
#include "DeviceModel/Hart/CommandAssembler.h"
#include "DeviceModel/Hart/HARTResponseCode.h"
#include "DeviceModel/Hart/ICommandBasedCommunication.h"
#include "DeviceModel/Methods/BuiltInExceptions.h"
#include "DeviceModel/Parameters/CheckedFormat.h"
#include "DeviceModel/Methods/HARTBuiltInMasks.h"
#include "DeviceModel/Hart/IHARTCommunication.h"
#include "Dtm/DeviceModel/ICommunication.h"
#include "Framework/CatchChain.h"
#include "Framework/LanguageSupport.h"
#include "Platform/Threads.h"

#include <atomic>

namespace
{
void PlatformSleep(DWORD milliseconds)
{
    ::Sleep(milliseconds);
}

// Shared by all sending built-ins of the process; atomic, so it can be exchanged while a method
// runs on another thread.
std::atomic<void (*)(DWORD)> g_retryPause{&PlatformSleep};

constexpr BYTE kMoreStatusAvailable = 0x10;
constexpr ULONG kReadAdditionalStatus = 48;

// The description of a response code from the command table, or its number.
_bstr_t ResponseCodeText(ICommunication* communication, ULONG commandNumber, BYTE responseCode)
{
    // A null at any step, including a communication object without a command table, is carried
    // down the chain to the fallback in the last line.
    auto* commands = dynamic_cast<ICommandBasedCommunication*>(communication);
    CCommandAssembler* assembler = commands != nullptr ? commands->GetCommandAssembler() : nullptr;
    const CHARTCommand* command = assembler != nullptr ? assembler->GetHARTCommand(commandNumber) : nullptr;
    const CHARTResponseCode* entry = command != nullptr ? command->GetResponseCode(responseCode) : nullptr;
    return entry != nullptr ? GetText(entry->m_descriptionKey) : _bstr_t(u"");
}

// Why a reply that matched an abort mask stopped the method, for the user and
// the log: the command and the part of the reply that matched.
_bstr_t DescribeAbortedReply(ICommunication* communication, ULONG command, const DataExchangeStatus& reply,
                             BYTE deviceStatusMask)
{
    const LONG number = static_cast<LONG>(command);
    // Tested in the same order as in CheckAbortMasks, device status first, so the text names the
    // part that caused the abort. The caller has to pass the mask that was really applied, or the
    // wrong branch is taken.
    if ((reply.deviceStatus & deviceStatusMask) != 0)
        return FormatText(GetText(_bstr_t(u"METHOD_COMMAND_DEVICE_STATUS")),
                          {number, static_cast<LONG>(reply.deviceStatus),
                           static_cast<LONG>(reply.kind == DataExchangeStatus::CommandResponse ? reply.value : 0)});
    if (reply.kind == DataExchangeStatus::CommunicationStatus)
        return FormatText(GetText(_bstr_t(u"METHOD_COMMAND_COMMUNICATION_ERROR")),
                          {number, static_cast<LONG>(reply.value)});
    return FormatText(GetText(_bstr_t(u"METHOD_COMMAND_RESPONSE_CODE")),
                      {number, static_cast<LONG>(reply.value), ResponseCodeText(communication, command, reply.value)});
}

_bstr_t DescribeFailedExchange(ULONG command, const _bstr_t& reason)
{
    return FormatText(GetText(_bstr_t(u"METHOD_COMMAND_FAILED")), {static_cast<LONG>(command), reason});
}
}

void CHARTBuiltInComBase::SetRetryPause(void (*pause)(DWORD milliseconds))
{
    // Null restores the platform's Sleep, so the pointer can be called without a check.
    g_retryPause = pause != nullptr ? pause : &PlatformSleep;
}

void CHARTBuiltInComBase::RetryPause()
{
    g_retryPause.load()(200);
}

void CHARTBuiltInComBase::ThrowRetriesExceeded()
{
    m_status = 2;
    throw CBuiltInAbortException(FormatText(_bstr_t(u"The number of retries is %d, it is exceeded"),
                                            {static_cast<LONG>(m_pMasks->m_retryLimit)}),
                                 CBuiltInAbortException::RetriesExceeded);
}

void CHARTBuiltInComBase::CheckAbortMasks(const DataExchangeStatus& reply)
{
    bool abort = (reply.deviceStatus & m_pMasks->m_deviceStatusAbortMask) != 0;
    if (!abort)
    {
        // The kind of the reply decides which mask its value is held against. This is a bit test,
        // not a comparison: value 5 with mask 0x04 matches, because 5 & 4 is 4.
        const BYTE mask = reply.kind == DataExchangeStatus::CommunicationStatus ? m_pMasks->m_communicationErrorAbortMask
                                                                                : m_pMasks->m_responseCodeAbortMask;
        abort = (reply.value & mask) != 0;
    }
    // The message stays empty because ExecuteCommand, which still has the reply, writes the
    // description when it catches MaskMatched.
    if (abort)
        throw CBuiltInAbortException(_bstr_t(u""), CBuiltInAbortException::MaskMatched);
}

bool CHARTBuiltInComBase::CheckRetryMasks(const DataExchangeStatus& reply)
{
    bool retry = (reply.deviceStatus & m_pMasks->m_deviceStatusRetryMask) != 0;
    if (!retry)
    {
        const BYTE mask = reply.kind == DataExchangeStatus::CommunicationStatus ? m_pMasks->m_communicationErrorRetryMask
                                                                                : m_pMasks->m_responseCodeRetryMask;
        retry = (reply.value & mask) != 0;
    }
    if (!retry)
        return false;
    RetryPause();
    // Runs the whole command again through the virtual Execute, one level deeper. When it returns,
    // the repetition has succeeded and already set m_status and the status bytes, so the caller
    // must return at once and not store its older reply over them. A failed repetition throws
    // instead.
    Execute();
    return true;
}

void CHARTBuiltInComBase::ExecuteCommand(const CCommandIdentifier& command, std::array<BYTE, 3>* statusBytes,
                                         bool readMoreStatus, const WCHAR* position)
{
    // Tested before the increment, so the first execution is not counted as a retry: with a limit
    // of 3 the command runs at counter 0, 1, 2 and 3, and the fifth call throws. The counter is
    // not reset, so each call of a built-in needs a new object.
    if (m_retryCounter > m_pMasks->m_retryLimit)
        ThrowRetriesExceeded();
    ++m_retryCounter;
    auto* hart = dynamic_cast<IHARTCommunication*>(m_pCommunication);
    if (hart == nullptr)
        throw CBuiltInAbortException(_bstr_t(u"Wrong communication protocol selected"),
                                     CBuiltInAbortException::WrongProtocol);

    _bstr_t failureMessage;
    bool failed = false;
    // Declared outside the try block because the handler below describes the reply that matched.
    DataExchangeStatus reply;
    reply.deviceStatus = 0;
    reply.kind = DataExchangeStatus::CommandResponse;
    reply.value = 0;
    BYTE deviceStatusAbortMask = m_pMasks->m_deviceStatusAbortMask;
    try
    {
        reply = hart->ExecuteCommand(command);
        CheckAbortMasks(reply);
        if (CheckRetryMasks(reply))
            return;
        if (statusBytes != nullptr)
        {
            (*statusBytes)[0] = reply.value;
            (*statusBytes)[1] = reply.value;
            (*statusBytes)[2] = reply.deviceStatus;
        }
        // The status bytes are already filled from the command's own reply, so command 48 does not
        // change them.
        if (readMoreStatus && (reply.deviceStatus & kMoreStatusAvailable) != 0)
        {
            DataExchangeStatus more;
            more.deviceStatus = 0;
            more.kind = DataExchangeStatus::CommandResponse;
            more.value = 0;
            hart->ExecuteCommandRaw(CCommandIdentifier(kReadAdditionalStatus, 0), more);
            if ((more.deviceStatus & m_pMasks->m_additionalStatusDeviceStatusAbortMask) != 0)
            {
                // The handler must describe the additional status and not the first reply, so the
                // reply and the mask are exchanged together before the throw.
                reply = more;
                deviceStatusAbortMask = m_pMasks->m_additionalStatusDeviceStatusAbortMask;
                throw CBuiltInAbortException(_bstr_t(u""), CBuiltInAbortException::MaskMatched);
            }
            if ((more.deviceStatus & m_pMasks->m_additionalStatusDeviceStatusRetryMask) != 0)
            {
                // Repeats the original command, not just command 48, and counts against the same
                // retry limit.
                RetryPause();
                Execute();
                return;
            }
        }
        m_status = 0;
    }
    catch (const CBuiltInAbortException& nested)
    {
        // A masked reply is described with the command; used-up retries get
        // the command; a repeated execution's failure keeps its own message.
        failed = true;
        // With a limit of 1 and a retry mask that keeps matching, the third call throws
        // RetriesExceeded before its own try block. The second level adds the command number and
        // rethrows as ExchangeFailed; the first level sees that code and passes the message on, so
        // the command is named only once.
        if (nested.GetStatusCode() == CBuiltInAbortException::MaskMatched)
            failureMessage = DescribeAbortedReply(m_pCommunication, command.m_commandNumber, reply,
                                                  deviceStatusAbortMask);
        else if (nested.GetStatusCode() == CBuiltInAbortException::ExchangeFailed)
            failureMessage = nested.GetMessage();
        else
            failureMessage = DescribeFailedExchange(command.m_commandNumber, nested.GetMessage());
    }
    catch (...)
    {
        failed = true;
        failureMessage =
            DescribeFailedExchange(command.m_commandNumber, CaptureCurrentException(KR70_POSITION(position)).GetMessage());
    }
    if (failed)
    {
        // Also overwrites a status that an inner level has set, so after an exception from the
        // exchange the status is 2.
        m_status = 2;
        throw CBuiltInAbortException(failureMessage, CBuiltInAbortException::ExchangeFailed);
    }
}

void CBuiltInSend::Execute()
{
    // Additional status is read only if the caller asked for status bytes; send_command below has
    // none to fill but reads it regardless.
    ExecuteCommand(m_command, m_pStatusBytes, m_pStatusBytes != nullptr, u"CBuiltInSend::Execute");
}

void CBuiltInSendCommand::Execute()
{
    ExecuteCommand(m_command, nullptr, true, u"CBuiltInSendCommand::Execute");
}
