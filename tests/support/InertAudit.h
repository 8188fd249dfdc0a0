// The audit service (IAuditService) as a stand-in that logs nothing; a test
// double derives from it and overrides what it records. Header-only.
#pragma once

#include "Dtm/DeviceModel/IAuditService.h"

namespace testsupport
{

// IAuditService that is started, accepts every transaction and drops every
// event.
class InertAudit : public IAuditService
{
public:
    void SetServiceStarted() override {}
    void ResetServiceStarted() override {}
    bool IsServiceStarted() override { return true; }
    bool StartTransaction() override { return true; }
    bool StopTransaction() override { return true; }
    void LogStandardEvent(const _bstr_t&) override {}
    void LogEvent(const Framework::CValidatedAuditTrailEvent&) override {}
};

} // namespace testsupport
