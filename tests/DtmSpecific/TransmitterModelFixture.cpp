/*
 * Sets up two parameter memories for tests and captures what is logged meanwhile. The fixture
 * constructs both memories, registers them in SetUp and leaves them without parameters until Build
 * runs. Build creates the standard parameters first and then lets the dictionary initializer add
 * its own to the same memory. The recording logger replaces the installed one for its lifetime and
 * stores entries as UTF-8 under a mutex.
 */
#include "TransmitterModelFixture.h"

#include "DeviceModel/EnumParameters.h"
#include "DeviceModel/ParameterFactory.h"
#include "DeviceModel/StringParameters.h"
#include "DtmSpecific/ParameterInitializer.h"
#include "Framework/LanguageSupportImpl.h"
#include "Platform/WideText.h"
#include "support/TestFiles.h"

namespace transmittertest
{

std::string Utf8(const _bstr_t& text)
{
    return WideToUtf8(static_cast<const WCHAR*>(text));
}

// The catch chain reaches the installed logger through the default logger's
// sink, which exists once the default logger was asked for.
RecordingLogger::RecordingLogger() : m_previous((GetLogger(), SetLogger(this))) {}

// Puts back the logger that was installed at construction, so nested recorders must be destroyed
// in reverse order.
RecordingLogger::~RecordingLogger()
{
    SetLogger(m_previous);
}

bool RecordingLogger::Log(const _bstr_t& text)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Text without a level is stored as level 0, so Errors() leaves it out.
    m_entries.push_back({0, "", "", Utf8(text), ""});
    return true;
}

bool RecordingLogger::Log(LONG level, const _bstr_t& source, const _bstr_t& position, const _bstr_t& message,
                          const _bstr_t& details)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_entries.push_back({level, Utf8(source), Utf8(position), Utf8(message), Utf8(details)});
    return true;
}

std::vector<LoggedEntry> RecordingLogger::Entries() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_entries;
}

std::vector<LoggedEntry> RecordingLogger::Errors() const
{
    std::vector<LoggedEntry> errors;
    // Entries() returns a copy and has released the lock by then; taking the non-recursive mutex
    // here as well would deadlock.
    for (const LoggedEntry& entry : Entries())
        if (entry.level == 1)
            errors.push_back(entry);
    return errors;
}

void LoadEnglishTexts()
{
    const std::string file = testsupport::SourcePath("NLS/Language.xml");
    GetLanguageSupport()->SetLanguageFromFile(_bstr_t(file.c_str()), _bstr_t(u"1033"), false);
}

TransmitterMemories::TransmitterMemories()
    : m_online(nullptr, &m_services, _bstr_t(u"OnlineParameters"), true),
      m_offline(nullptr, &m_services, _bstr_t(u"OfflineParameters"), false)
{
}

void TransmitterMemories::SetUp()
{
    LoadEnglishTexts();
    ASSERT_TRUE(m_registry.RegisterMemory(&m_online, 2));
    ASSERT_TRUE(m_registry.RegisterMemory(&m_offline, 1));
}

namespace
{
// The standard HART parameters as the HART parameter initializer creates
// them, ahead of the dictionary.
void CreateStandardParameters(IVirtualMemory& memory, ICommonServices* services)
{
    CParameterFactory factory(&memory, services);
    // The creation order polling_address, tag, device_status is the one StandardParameters() lists
    // and BufferLayout() builds its offsets on.
    CEnumParameter* address = factory.CreateEnumParameter(1, _bstr_t(u"polling_address"), 60);
    for (int n = 0; n <= 15; ++n)
        address->AddPossibleValue(static_cast<BYTE>(n), _bstr_t(Utf8ToWide("DIGIT_" + std::to_string(n)).c_str()),
                                  _bstr_t(u""));
    factory.CreateStringParameter(2, _bstr_t(u"tag"), 80, 8);
    CBitEnumParameter* status = factory.CreateBitEnumParameter(0, _bstr_t(u"device_status"), 70);
    status->SetHandling(0);
}
} // namespace

void TransmitterMemories::Build(CVirtualMemory& memory, ICommonServices* services)
{
    CreateStandardParameters(memory, services);
    TransmitterParameterInitializer(services, &memory, nullptr).Initialize();
}

void TransmitterMemories::BuildBoth()
{
    // Only the online memory's initializers receive the common services; the offline ones run with
    // null.
    Build(m_online, &m_services);
    Build(m_offline, nullptr);
}

} // namespace transmittertest
