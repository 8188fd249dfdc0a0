/*
 * Keeps two flags, service started and transaction open, and lets an audit event reach the DTM
 * core only while both are set. Starting and stopping a transaction share SignalTransaction, and
 * both event methods share SendEvent, which takes the actual core call as a callable. The needed
 * order is SetServiceStarted, StartTransaction, the events, then StopTransaction. Exceptions from
 * the core end here as log entries, so callers see a plain return or false.
 */
#include "DeviceModel/Services/AuditService.h"

#include "DeviceModel/Parameters/ICommonServices.h"
#include "Framework/BaseException.h"
#include "Framework/DeviceModelLogger.h"
#include "Framework/IDTMNotification.h"
#include "Framework/LanguageSupport.h"


namespace
{
const char16_t* const kNotStarted = u"Fail to log audit trail event: service not started yet.";
} // namespace

CAuditService::CAuditService(ICommonServices* services, IDTMNotification* core) : m_pServices(services), m_pCore(core)
{
}

CAuditService::~CAuditService() = default;

void CAuditService::SetServiceStarted()
{
    m_serviceStarted = true;
}

void CAuditService::ResetServiceStarted()
{
    m_serviceStarted = false;
}

bool CAuditService::IsServiceStarted()
{
    return m_serviceStarted;
}

bool CAuditService::StartTransaction()
{
    if (!m_serviceStarted)
        return false;
    return SignalTransaction(true, u"Fail to start audit transaction.");
}

bool CAuditService::StopTransaction()
{
    if (!m_serviceStarted)
        return false;
    return SignalTransaction(false, u"Fail to stop audit transaction.");
}

bool CAuditService::SignalTransaction(bool start, const char16_t* failure)
{
    try
    {
        // A missing core or a refusal by the core gives false without a log entry; only an
        // exception is logged.
        if (m_pCore == nullptr || !m_pCore->SignalAuditTrailTransaction(start))
            return false;
        // The flag follows the core's agreement: a refused or failing stop leaves the transaction
        // open, and events still pass.
        m_transactionStarted = start;
        return true;
    }
    catch (const CBaseException& error)
    {
        LogError(_bstr_t(failure), Report(error));
    }
    catch (...)
    {
        LogError(_bstr_t(failure), _bstr_t());
    }
    return false;
}

void CAuditService::LogEvent(const Framework::CValidatedAuditTrailEvent& event)
{
    SendEvent(event.Text(), u"Fail to log audit event.",
              [&] { m_pCore->SignalValidatedAuditTrailEvent(event); });
}

void CAuditService::LogStandardEvent(const _bstr_t& event)
{
    SendEvent(event, u"Fail to log standard audit event.", [&] { m_pCore->SignalAuditTrailEvent(event); });
}

template <class Signal>
void CAuditService::SendEvent(const _bstr_t& event, const char16_t* failure, Signal&& signal)
{
    if (!m_serviceStarted)
    {
        // The event's own text goes in as the details, so the log still shows what was dropped.
        LogError(_bstr_t(kNotStarted), event);
        return;
    }
    try
    {
        // Must come before the signal: it also throws on a null core, which the callers' lambdas
        // dereference unchecked.
        EnsureAuditTransactionStarted();
        signal();
    }
    catch (const CBaseException& error)
    {
        LogError(_bstr_t(failure), Report(error));
    }
    catch (...)
    {
        LogError(_bstr_t(failure), _bstr_t());
    }
}

void CAuditService::EnsureAuditTransactionStarted()
{
    if (!m_transactionStarted || m_pCore == nullptr)
        throw CBaseException(KR70_POSITION(u"CAuditService::EnsureAuditTransactionStarted"), ErrorNotSpecified,
                             GetText(_bstr_t(u"AUDIT_TRAIL_NOT_STARTED")));
}

void CAuditService::LogError(const _bstr_t& message, const _bstr_t& details)
{
    if (m_pServices != nullptr)
        if (IDeviceModelLogger* logger = m_pServices->GetLogger())
            logger->Log(0, message, details);
}

_bstr_t CAuditService::Report(const CBaseException& error)
{
    return error.Format(_bstr_t(u"%s %m %d"));
}
