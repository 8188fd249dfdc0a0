/*
 * Supplies the parameter tests with text conversion, a capturing logger and a filled dictionary. A
 * fixture built on ParameterTest installs the logger while its members are constructed; SetUp then
 * loads the English table, from which Text takes the expected wording for a key. Lines logged
 * through either Log overload end up in one list behind a mutex, and tests read copies of that
 * list. TestDictionary fills the memory it was given, creating the simple parameters before the
 * collection and the index array that refer to them by id.
 */
#include "ParameterTestSupport.h"

#include "DeviceModel/Parameters/EnumParameters.h"
#include "DeviceModel/Parameters/HARTIndexArray.h"
#include "DeviceModel/Parameters/NumericParameters.h"
#include "DeviceModel/Parameters/ParameterFactory.h"
#include "DeviceModel/Parameters/StandardCollectionParameter.h"
#include "DeviceModel/Parameters/StringParameters.h"
#include "Framework/LanguageSupportImpl.h"

#include <cstdio>

namespace paramtest
{

std::string Utf8(const _bstr_t& text)
{
    return WideToUtf8(static_cast<const WCHAR*>(text));
}

// The separator goes in front of each pair except the first, so there is no trailing blank, and a
// count of 0 gives an empty string.
std::string Hex(const BYTE* bytes, ULONG count)
{
    std::string text;
    char pair[4];
    for (ULONG i = 0; i < count; ++i)
    {
        std::snprintf(pair, sizeof pair, "%02X", bytes[i]);
        if (!text.empty())
            text += ' ';
        text += pair;
    }
    return text;
}

// The offset and count are not checked against the buffer, so the caller must keep their sum
// within its length.
std::string Hex(const CBinaryBuffer& buffer, ULONG offset, ULONG count)
{
    return Hex(buffer.GetData() + offset, count);
}

std::string Text(const char16_t* key)
{
    return Utf8(GetText(_bstr_t(key)));
}

// m_previous is the last member declared, so the mutex and the list already exist when this object
// becomes the process-wide logger and can receive lines.
RecordingLogger::RecordingLogger() : m_previous(SetLogger(this)) {}

// Puts back whichever logger was installed at construction, so nested recorders must end in
// reverse order of their creation.
RecordingLogger::~RecordingLogger()
{
    SetLogger(m_previous);
}

// This form carries no level, source or details; it is stored with level 0 and empty strings,
// which tells it apart from a levelled entry.
bool RecordingLogger::Log(const _bstr_t& text)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_entries.push_back({0, "", Utf8(text), ""});
    return true;
}

bool RecordingLogger::Log(LONG level, const _bstr_t& source, const _bstr_t& /*position*/, const _bstr_t& message,
                          const _bstr_t& details)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_entries.push_back({level, Utf8(source), Utf8(message), Utf8(details)});
    return true;
}

// Returns a copy made under the lock, so the caller can walk it while other lines are still being
// logged.
std::vector<LoggedEntry> RecordingLogger::Entries() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_entries;
}

std::vector<LoggedEntry> RecordingLogger::WithMessage(const std::string& message) const
{
    std::vector<LoggedEntry> found;
    // Entries takes the lock itself; holding m_mutex here as well would deadlock, since std::mutex
    // is not recursive.
    for (const LoggedEntry& entry : Entries())
        if (entry.message == message)
            found.push_back(entry);
    return found;
}

void ParameterTest::SetUp()
{
    GetLanguageSupport()->SetLanguageFromFile(_bstr_t(KR70_SOURCE_DIR "/NLS/Language.xml"), _bstr_t(u"1033"), false);
}

void TestDictionary::Initialize()
{
    CParameterFactory factory(m_pMemory, m_pCommonServices);
    factory.CreateNumericParameter(1, _bstr_t(u"loop_current_mode"), 10)->AddRange(0, 200);
    factory.CreateNumericParameter(2, _bstr_t(u"temperature_offset"), 19);
    factory.CreateNumericParameter(3, _bstr_t(u"serial_number"), 12);
    factory.CreateNumericParameter(4, _bstr_t(u"zero_trim"), 20);
    factory.CreateNumericParameter(5, _bstr_t(u"operating_hours"), 13);
    CNumericParameter* pressure = factory.CreateNumericParameter(6, _bstr_t(u"pressure_value"), 50);
    pressure->SetRangeMinimum(-10.0, 0);
    pressure->SetRangeMaximum(100.0, 0);
    pressure->SetDefaultValue(1.5);
    // The default has to be set first, because this call copies it into the value.
    pressure->ResetToDefault();
    factory.CreateNumericParameter(7, _bstr_t(u"totalizer"), 51);
    CEnumParameter* unit = factory.CreateEnumParameter(8, _bstr_t(u"pressure_unit"), 60);
    unit->AddPossibleValue(7, _bstr_t(u"pressure_unit_7_EnumDescr"), _bstr_t(u"pressure_unit_7_Help"));
    unit->AddPossibleValue(12, _bstr_t(u"pressure_unit_12_EnumDescr"), _bstr_t(u"pressure_unit_12_Help"));
    unit->SetDefaultValue(12);
    unit->ResetToDefault();
    CBitEnumParameter* status = factory.CreateBitEnumParameter(9, _bstr_t(u"device_status"), 71);
    status->AddPossibleValue(0x01, _bstr_t(u"status_bit0"), _bstr_t(u"status_bit0_Help"));
    status->SetDefaultValue(0x0102);
    status->ResetToDefault();
    factory.CreateStringParameter(10, _bstr_t(u"tag"), 80, 8);
    factory.CreateStringParameter(11, _bstr_t(u"code"), 81, 4);
    factory.CreateStringParameter(12, _bstr_t(u"flags"), 82, 16);
    factory.CreateDateParameter(13, _bstr_t(u"calibration_date"));
    CStandardCollectionParameter* collection = factory.CreateStandardCollection(14, _bstr_t(u"mode_entry"));
    // Member 0 stands for parameter 1 and member 1 for parameter 2. The index array below maps
    // index 0 to this whole collection, with -1 meaning that no single member is selected.
    collection->AddMember(0, 1, _bstr_t(u"mode_Label"), _bstr_t(u"mode_Help"));
    collection->AddMember(1, 2, _bstr_t(u"offset_Label"), _bstr_t(u"offset_Help"));
    factory.CreateHARTIndexArray(15, _bstr_t(u"mode_table"))
        ->AddElement(0, 14, -1, false, _bstr_t(u"entry_Label"), _bstr_t(u"entry_Help"));
}

} // namespace paramtest
