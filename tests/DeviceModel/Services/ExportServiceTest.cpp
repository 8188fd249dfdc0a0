// The exported-variables section of the FDT parameter document: written from
// the offline memory with value, unit, ranges and status, an old section
// removed; values the frame sends back applied only for exported parameters
// and only from that section, each recorded as an audit-trail event.
#include "ServiceTestSupport.h"

#include "DeviceModel/Services/AuditService.h"
#include "DeviceModel/Services/ExportServiceBase.h"
#include "DeviceModel/Parameters/NumericParameter.h"
#include "Dtm/CoreImpl/ExportDocument.h"
#include "Dtm/Functions/DTMParameterDocumentImpl.h"
#include "Framework/XMLUtilities.h"

#include <cstring>

using namespace paramtest;
using namespace servicetest;

namespace
{

// Puts CExportServiceBase between an XML document and a pair of memories and checks both
// directions. Load parses a body into m_document, m_section gives the service access to that
// document, and Select and Attribute read the result back by XPath. Export takes its values from
// the offline memory, while import writes to the online memory and records through the audit
// service. Parameters take part only after AddExportedParameter, so tests that expect output call
// it first.
const char* const kHead =
    "<FDT xmlns='x-schema:DTMParameterSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml'><DtmDevice>";
const char* const kTail = "</DtmDevice></FDT>";

class ExportServiceTest : public ParameterTest
{
protected:
    // Builds from the bottom up: the export service gets plain pointers to the registry and the
    // audit service, so both must exist before it and outlive it. The member order below destroys
    // it first.
    void SetUp() override
    {
        ParameterTest::SetUp();
        m_model = std::make_unique<TwoMemories>(m_services);
        m_audit = std::make_unique<CAuditService>(&m_services, &m_frame);
        // The import test expects recorded events; an audit service that is not started drops them
        // and logs an error instead.
        m_audit->SetServiceStarted();
        m_export = std::make_unique<CExportServiceBase>(&m_services, &m_model->registry, m_audit.get(), &m_frame);
    }
    void Load(const std::string& body)
    {
        m_document.Initialize(nullptr, _bstr_t((std::string(kHead) + body + kTail).c_str()));
    }
    IXMLDOMNodeListPtr Select(const char16_t* xpath) { return m_document.GetDocument()->selectNodes(_bstr_t(xpath)); }
    std::string Attribute(const char16_t* xpath, const char16_t* name)
    {
        return Utf8(CXMLUtilities::GetAttributeValue(m_document.GetDocument(), _bstr_t(xpath), _bstr_t(name), false));
    }
    std::string Value(CVirtualMemory& memory, ULONG id) { return Utf8(memory.GetParameter(id)->GetEngineeringValue()); }

    RecordingNotification m_frame;
    std::unique_ptr<TwoMemories> m_model;
    std::unique_ptr<CAuditService> m_audit;
    std::unique_ptr<CExportServiceBase> m_export;
    CDTMParameterDocumentImpl m_document;
    // Bound to m_document at construction, before anything is loaded; it relies on the document
    // being declared first.
    CExportDocument m_section{m_document};
};

} // namespace

// No AddExportedParameter call is made, so the service has nothing to write. The old section must
// still go, while its parent DtmDevice stays and no error is logged.
TEST_F(ExportServiceTest, WithoutExportedParametersAnOldSectionIsOnlyRemoved)
{
    Load("<ExportedVariables><fdt:DtmVariables name='old'><fdt:DtmVariable name='tag'/></fdt:DtmVariables>"
         "</ExportedVariables>");
    m_export->ExportVariables(m_section);
    EXPECT_EQ(0, Select(u"//ExportedVariables")->Getlength());
    EXPECT_EQ(1, Select(u"/FDT/DtmDevice")->Getlength());
    EXPECT_EQ(std::vector<std::string>{}, Errors(m_log));
}

TEST_F(ExportServiceTest, ExportedVariablesAreWrittenFromTheOfflineMemoryPerType)
{
    // Id 6 is added before id 1, so the name list further down can tell the order of adding from
    // the order of ids.
    for (ULONG id : {6u, 1u, 2u, 8u, 9u, 10u, 11u, 12u, 13u, 14u})
        EXPECT_TRUE(m_export->AddExportedParameter(id));
    EXPECT_FALSE(m_export->AddExportedParameter(6)); // exported once

    // The two memories get different tags, so the expected text OFFLINE below proves which of them
    // was read.
    TwoMemories::Set(m_model->online, 10, u"ONLINE");
    m_model->EditOffline(10, u"OFFLINE");
    m_model->EditOffline(1, u"150");
    const float outOfRange = 200.0f; // beyond the range -10 to 100, as a device could send it
    // The float goes in as its four raw bytes. As 200 lies above the upper limit of 100, the
    // export writes the number 0 and the status flag invalid instead of the value.
    BYTE raw[4];
    std::memcpy(raw, &outOfRange, 4);
    m_model->offline.SetValue(6, raw);
    // No entry of the enumeration has index 99. The export keeps the index, gives the name
    // UNKNOWN_VALUE and still lists known entries such as 12.
    const BYTE unknownUnit = 99;
    m_model->offline.SetValue(8, &unknownUnit);

    Load("<ExportedVariables/>");
    m_export->ExportVariables(m_section);

    EXPECT_EQ(2u, m_model->registry.GetCurrentMemoryId()); // the current memory was never switched
    EXPECT_EQ("DTM Variables", Attribute(u"/FDT/DtmDevice/ExportedVariables/fdt:DtmVariables", u"name"));
    // Bit enumeration 71, bit string 82 and the collection are left out.
    IXMLDOMNodeListPtr variables = Select(u"//ExportedVariables/fdt:DtmVariables/fdt:DtmVariable");
    // Collected in document order, so the comparison checks the sequence too: ten ids were added,
    // and the seven names that remain follow the order of adding.
    std::vector<std::string> names;
    for (LONG i = 0; i < variables->Getlength(); ++i)
        names.push_back(Utf8(CXMLUtilities::GetAttributeValue(variables->Getitem(i), _bstr_t(u""), _bstr_t(u"name"),
                                                              true)));
    EXPECT_EQ((std::vector<std::string>{"pressure_value", "loop_current_mode", "temperature_offset", "pressure_unit",
                                        "tag", "code", "calibration_date"}),
              names);

    struct Row
    {
        const char16_t* variable;
        // Relative to the DtmVariable element; empty when the attribute sits on that element
        // itself.
        const char16_t* path;
        const char16_t* attribute;
        std::string expected;
    } rows[] = {
        {u"pressure_value", u"fdt:Value/fdt:Variant", u"dataType", "float"},
        {u"pressure_value", u"fdt:Value/fdt:Variant", u"byteLength", "4"},
        {u"pressure_value", u"fdt:Value/fdt:Variant/fdt:NumberData", u"number", "0"},
        {u"pressure_value", u"", u"statusFlag", "invalid"},
        {u"pressure_value", u"fdt:Ranges/fdt:Range/fdt:LowerRange/fdt:NumberData", u"number",
         Utf8(m_model->offline.GetNumericParameter(6)->GetMinimumText())},
        {u"pressure_value", u"fdt:Ranges/fdt:Range/fdt:UpperRange/fdt:NumberData", u"number",
         Utf8(m_model->offline.GetNumericParameter(6)->GetMaximumText())},
        {u"loop_current_mode", u"fdt:Value/fdt:Variant", u"dataType", "int"},
        {u"loop_current_mode", u"fdt:Value/fdt:Variant/fdt:NumberData", u"number", "150"},
        {u"loop_current_mode", u"", u"statusFlag", ""},
        {u"pressure_unit", u"fdt:Value/fdt:Variant", u"dataType", "enumerator"},
        {u"pressure_unit", u"fdt:Value/fdt:Variant/fdt:EnumeratorVariable/fdt:Variable/fdt:EnumeratorEntry", u"index",
         "99"},
        {u"pressure_unit", u"fdt:Value/fdt:Variant/fdt:EnumeratorVariable/fdt:Variable/fdt:EnumeratorEntry", u"name",
         "UNKNOWN_VALUE"},
        {u"pressure_unit", u"fdt:Value/fdt:Variant/fdt:EnumeratorVariable/fdt:EnumeratorEntries/fdt:EnumeratorEntry[@index='12']",
         u"name", "pressure_unit_12_EnumDescr"},
        {u"tag", u"fdt:Value/fdt:Variant", u"dataType", "packedAscii"},
        {u"tag", u"fdt:Value/fdt:Variant/fdt:StringData", u"string", "OFFLINE "}, // packed, 8 characters
        {u"code", u"fdt:Value/fdt:Variant", u"dataType", "ascii"},
        {u"calibration_date", u"fdt:Value/fdt:Variant", u"dataType", "date"},
        {u"tag", u"fdt:StatusInformation", u"readAccess", "1"},
        {u"tag", u"fdt:StatusInformation", u"writeAccess", "0"},
        {u"tag", u"fdt:StatusInformation/fdt:EnumeratorEntry", u"index", "0"},
    };
    for (const Row& row : rows)
    {
        // The slash is added only with a path, because an XPath may not end in one. For tag and
        // fdt:StatusInformation the result is
        // //fdt:DtmVariable[@name='tag']/fdt:StatusInformation; for an empty path it stops after
        // the bracket.
        const std::u16string xpath = std::u16string(u"//fdt:DtmVariable[@name='") + row.variable + u"']" +
                                     (row.path[0] != 0 ? std::u16string(u"/") + row.path : std::u16string());
        SCOPED_TRACE(Utf8(_bstr_t(xpath.c_str())) + " @" + Utf8(_bstr_t(row.attribute)));
        EXPECT_EQ(row.expected, Attribute(xpath.c_str(), row.attribute));
    }
    // Unbounded ranges and missing units write nothing.
    EXPECT_EQ(0, Select(u"//fdt:DtmVariable[@name='temperature_offset']/fdt:Ranges")->Getlength());
    EXPECT_EQ(0, Select(u"//fdt:DtmVariable[@name='tag']/fdt:Unit")->Getlength());

    // A second export replaces the section, and the DTM's own output imports as nothing.
    m_export->ExportVariables(m_section);
    EXPECT_EQ(1, Select(u"//ExportedVariables")->Getlength());
    // The online tag is ONLINE and the section now says OFFLINE, so an import that ignored
    // writeAccess 0 would change these bytes.
    const std::string before = TwoMemories::MainBytes(m_model->online);
    m_export->ImportVariables(m_section);
    EXPECT_EQ(before, TwoMemories::MainBytes(m_model->online));
    // Not even a start entry: with no value accepted, no transaction is opened.
    EXPECT_TRUE(m_frame.Audit().empty());
}

// One acceptable variable stands among five that must change nothing: read-only, not exported,
// unknown, without a number, and outside the section. An error at one entry does not end the
// import, since pressure_value after the unknown name is still processed.
TEST_F(ExportServiceTest, OnlyWritableExportedVariablesOfTheSectionAreImported)
{
    m_export->AddExportedParameter(10);
    m_export->AddExportedParameter(1);
    m_export->AddExportedParameter(6);
    // Puts value as markup inside the Variant, so the caller picks the data element, or passes an
    // empty text for a variable without data.
    auto variable = [](const std::string& name, const std::string& value, const char* access) {
        return "<fdt:DtmVariable name='" + name + "'><fdt:Value><fdt:Variant>" + value +
               "</fdt:Variant></fdt:Value><fdt:StatusInformation readAccess='1' writeAccess='" + access +
               "'/></fdt:DtmVariable>";
    };
    Load("<ExportedVariables><fdt:DtmVariables>" + variable("tag", "<fdt:StringData string='NEWTAG'/>", "1") +
         variable("loop_current_mode", "<fdt:NumberData number='7'/>", "0") +        // not writable
         variable("code", "<fdt:StringData string='EVIL'/>", "1") +                  // never exported
         variable("no_such_parameter", "<fdt:StringData string='x'/>", "1") +        // unknown name
         variable("pressure_value", "", "true") +                                    // no number
         "</fdt:DtmVariables></ExportedVariables>" +
         "<Other>" + variable("loop_current_mode", "<fdt:NumberData number='9'/>", "1") + "</Other>");
    const std::string oldTag = Value(m_model->online, 10);

    m_export->ImportVariables(m_section);

    // The tag holds eight characters: the six of NEWTAG come back with two spaces after them.
    EXPECT_EQ("NEWTAG  ", Value(m_model->online, 10));
    EXPECT_EQ("0", Value(m_model->online, 1)); // neither the read-only nor the outside copy
    EXPECT_EQ(Value(m_model->offline, 11), Value(m_model->online, 11));
    EXPECT_EQ("0", Value(m_model->offline, 1)); // the offline data set is untouched

    const std::vector<std::string> errors = m_frame.Errors();
    ASSERT_EQ(2u, errors.size());
    EXPECT_EQ(0u, errors[0].find(Text(u"EXPORT_SERVICE_ERROR_SETTING_PARAM")));
    EXPECT_NE(std::string::npos, errors[0].find("no_such_parameter"));
    EXPECT_EQ(1u, m_log.WithMessage("Error setting numeric parameter").size());
    EXPECT_EQ(1u, m_log.WithMessage("Imported variable refused: the parameter is not exported.").size());

    // The accepted value is one audit-trail variable event in its own transaction.
    const std::vector<std::string> audit = m_frame.Audit();
    // Three entries for six variables: the rejected ones leave no trace, not even an empty
    // transaction.
    ASSERT_EQ(3u, audit.size());
    EXPECT_EQ("start", audit[0]);
    EXPECT_EQ(0u, audit[1].find("validated:")) << audit[1];
    EXPECT_NE(std::string::npos, audit[1].find("tag"));
    EXPECT_NE(std::string::npos, audit[1].find("NEWTAG"));
    EXPECT_EQ("stop", audit[2]);
}
