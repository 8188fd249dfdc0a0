/*
 * Bundles the steps around a transfer that reach the frame, the identification service and the
 * audit service. The functions keep no state and work on the environment they are given.
 * StopTransferAudit may only follow a StartTransferAudit that returned true, since it uses the
 * audit service without a null check.
 */
#include "DeviceModel/Hart/UpDownLoadEnvironment.h"

#include "DeviceModel/Parameters/CheckedFormat.h"
#include "Dtm/DeviceModel/IAuditService.h"
#include "Dtm/DeviceModel/IIdentificationService.h"
#include "Framework/AuditTrailEvent.h"
#include "Framework/CatchChain.h"
#include "Framework/IDTMNotification.h"
#include "Framework/LanguageSupport.h"

void SignalTransferProgress(const CUpDownLoadEnvironment& environment, const _bstr_t& progressKey, USHORT percent)
{
    environment.notification->SignalProgress(GetText(progressKey), percent, percent != 100);
}

bool CheckTransferDevice(const CUpDownLoadEnvironment& environment, const _bstr_t& progressKey)
{
    _bstr_t reason;
    const IIdentificationService::Identity identity = environment.identification->CheckConnectedDevice(reason);
    if (identity == IIdentificationService::Identity::Expected)
        return true;
    // Ends the progress before the error is reported; 100 is the one value that signals it as no
    // longer running.
    SignalTransferProgress(environment, progressKey, 100);
    environment.notification->SignalError(
        identity == IIdentificationService::Identity::NotReached
            ? FormatText(GetText(_bstr_t(u"IDENTIFICATION_DEVICE_NOT_REACHED")), {reason})
            : GetText(_bstr_t(u"ERROR_CONNECTED_DEVICE")));
    return false;
}

namespace
{
void LogAuditEvent(const CUpDownLoadEnvironment& environment, const _bstr_t& text, const _bstr_t& position)
{
    // Nothing may escape here: a throw while the end event is logged would skip StopTransaction
    // and leave the transaction open.
    try
    {
        Framework::CAuditTrailEvent event;
        event.InitFunctionEvent(text);
        environment.audit->LogEvent(event.GetXML());
    }
    catch (...)
    {
        ::LogCurrentException(_bstr_t(u""), position);
    }
}
} // namespace

bool StartTransferAudit(const CUpDownLoadEnvironment& environment, const _bstr_t& startText, const _bstr_t& position)
{
    if (environment.audit == nullptr || !environment.audit->StartTransaction())
        return false;
    LogAuditEvent(environment, startText, position);
    return true;
}

void StopTransferAudit(const CUpDownLoadEnvironment& environment, const _bstr_t& endText, const _bstr_t& position)
{
    // Logged before the close, so that the end event still falls inside the transaction.
    LogAuditEvent(environment, endText, position);
    environment.audit->StopTransaction();
}
