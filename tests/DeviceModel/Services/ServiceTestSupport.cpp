#include "ServiceTestSupport.h"

#include "Framework/BinaryBuffer.h"

using namespace paramtest;

namespace servicetest
{

void RecordingNotification::SignalError(_bstr_t message)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_errors.push_back(Utf8(message));
}

bool RecordingNotification::SignalAuditTrailTransaction(bool start)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_audit.push_back(start ? "start" : "stop");
    return start ? acceptStart : acceptStop;
}

void RecordingNotification::SignalAuditTrailEvent(_bstr_t eventDocument)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_audit.push_back("event:" + Utf8(eventDocument));
}

void RecordingNotification::SignalValidatedAuditTrailEvent(const Framework::CValidatedAuditTrailEvent& event)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_audit.push_back("validated:" + Utf8(event.Text()));
}

std::vector<std::string> RecordingNotification::Errors() const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_errors;
}

std::vector<std::string> RecordingNotification::Audit() const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_audit;
}

std::vector<std::string> RecordingNotification::Events() const
{
    std::vector<std::string> events;
    for (const std::string& entry : Audit())
    {
        if (entry.rfind("event:", 0) == 0)
            events.push_back(entry.substr(6));
        else if (entry.rfind("validated:", 0) == 0)
            events.push_back(entry.substr(10));
    }
    return events;
}

std::vector<std::string> Errors(const RecordingLogger& log)
{
    std::vector<std::string> errors;
    for (const LoggedEntry& entry : log.Entries())
        if (entry.level == 1)
            errors.push_back(entry.message + " | " + entry.details);
    return errors;
}

TwoMemories::TwoMemories(CCommonServices& services)
    : online(nullptr, &services, _bstr_t(u"OnlineParameters"), true),
      offline(nullptr, &services, _bstr_t(u"OfflineParameters"), false)
{
    registry.RegisterMemory(&online, 2);
    registry.SelectMemoryById(2);
    TestDictionary(&online, &services, nullptr).Initialize();
    registry.RegisterMemory(&offline, 1);
    TestDictionary(&offline, &services, nullptr).Initialize();
    offline.GetBufferAdministration()->BeginEdit();
}

std::string TwoMemories::MainBytes(CVirtualMemory& memory)
{
    CBinaryBuffer* buffer = memory.GetBuffer(false);
    return Hex(*buffer, 0, buffer->GetLength());
}

std::string TwoMemories::CurrentBytes(CVirtualMemory& memory)
{
    CBinaryBuffer* buffer = memory.GetBuffer(true);
    return Hex(*buffer, 0, buffer->GetLength());
}

void TwoMemories::Set(CVirtualMemory& memory, ULONG id, const char16_t* text)
{
    _bstr_t error;
    IParameter* parameter = memory.GetParameter(id);
    ASSERT_NE(nullptr, parameter);
    ASSERT_TRUE(parameter->SetFromEngineeringValue(_bstr_t(text), error)) << Utf8(error);
}

void TwoMemories::EditOffline(ULONG id, const char16_t* text)
{
    Set(offline, id, text);
    offline.GetBufferAdministration()->CommitWholeWorkingCopy();
}

} // namespace servicetest
