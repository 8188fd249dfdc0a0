// The device model's audit service: forwards audit-trail transactions and
// events to the frame through the DTM core's notification interface.
//
// Lives on: created by the device model on the frame's thread; used on the
// DTM worker and the frame's thread. The two flags are atomic.
//
// Failure behaviour: nothing is thrown to the caller; failures are written to
// the device-model log at the error level and the event is dropped.
#pragma once

#include "Dtm/DeviceModel/IAuditService.h"

#include <atomic>

class CBaseException;
class ICommonServices;
class IDTMNotification;

class CAuditService : public IAuditService
{
public:
    CAuditService(ICommonServices* services, IDTMNotification* core);
    ~CAuditService() override;
    CAuditService(const CAuditService&) = delete;
    CAuditService& operator=(const CAuditService&) = delete;

    void SetServiceStarted() override;
    void ResetServiceStarted() override;
    bool IsServiceStarted() override;
    bool StartTransaction() override;
    bool StopTransaction() override;
    void LogEvent(const Framework::CValidatedAuditTrailEvent& event) override;
    void LogStandardEvent(const _bstr_t& event) override;

    // Throws CBaseException 512 with the text of "AUDIT_TRAIL_NOT_STARTED"
    // when no transaction is open.
    void EnsureAuditTransactionStarted();

private:
    bool SignalTransaction(bool start, const char16_t* failure);
    // Refuses the event (logged with `failure`) outside a started service or
    // an open transaction; otherwise `signal` hands it to the frame.
    template <class Signal>
    void SendEvent(const _bstr_t& event, const char16_t* failure, Signal&& signal);
    void LogError(const _bstr_t& message, const _bstr_t& details);
    static _bstr_t Report(const CBaseException& error);

    std::atomic<bool> m_serviceStarted{false};
    std::atomic<bool> m_transactionStarted{false};
    ICommonServices* m_pServices;
    IDTMNotification* m_pCore;
};
