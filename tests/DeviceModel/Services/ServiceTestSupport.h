// Shared pieces of the device-model service tests: a stand-in for the DTM's
// signals to the frame that records errors and audit-trail traffic, and the
// two memories of a device model (offline 1 with its edit session open,
// online 2) over the test dictionary of the parameter-model tests.
#pragma once

#include "../Parameters/ParameterTestSupport.h"

#include "DeviceModel/Parameters/Parameters.h"
#include "support/InertNotification.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace servicetest
{

class RecordingNotification : public testsupport::InertNotification
{
public:
    void SignalError(_bstr_t message) override;
    bool SignalAuditTrailTransaction(bool start) override;
    void SignalAuditTrailEvent(_bstr_t eventDocument) override;
    void SignalValidatedAuditTrailEvent(const Framework::CValidatedAuditTrailEvent& event) override;

    std::vector<std::string> Errors() const;
    // "start", "stop", "event:<document>" and (a document validated where it
    // was made) "validated:<document>" in call order.
    std::vector<std::string> Audit() const;
    // The documents of both kinds of event.
    std::vector<std::string> Events() const;

    bool acceptStart = true;
    bool acceptStop = true;

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_errors;
    std::vector<std::string> m_audit;
};

// Both memories of a device model with the test dictionary, registered as
// the device model registers them.
class TwoMemories
{
public:
    explicit TwoMemories(CCommonServices& services);
    CVirtualMemory online;
    CVirtualMemory offline;
    CParameters registry;

    // Main-buffer bytes of a memory.
    static std::string MainBytes(CVirtualMemory& memory);
    static std::string CurrentBytes(CVirtualMemory& memory);
    // Sets an engineering value; the test fails when it is refused.
    static void Set(CVirtualMemory& memory, ULONG id, const char16_t* text);
    // An offline edit committed, as when the user applies it.
    void EditOffline(ULONG id, const char16_t* text);
};

// The entries at the device model's error level (log level 1), as
// "message | details" lines.
std::vector<std::string> Errors(const paramtest::RecordingLogger& log);

} // namespace servicetest
