// The queries of the library's readers, run through the loader and the XML
// utilities on the documents they are written for.
#include "Common/AuditTrailEvent.h"
#include "Framework/XMLLoaderImpl.h"
#include "Framework/XMLUtilities.h"
#include "XmlTestSupport.h"

#include <gtest/gtest.h>

using namespace xmltest;

namespace
{
// Decides how a prefix in a query is resolved. In CommunicationError.xml the query
// //fdt:CommunicationError selects the node under None, where the written prefix counts, and
// selects nothing under Custom, where fdt stands for urn:other.
enum class Manager
{
    None,       // CNullNamespaceManager: prefixes match as the document writes them
    FdtCommon,  // CFdtCommonNamespaceManager
    Custom,     // e -> FDTDataTypesSchema, devList -> DTMDeviceListSchema, fdt -> urn:other
};

// One row of the table, checked by EveryReaderQueryFindsWhatItIsWrittenFor. The members are plain
// pointers that own nothing, so whatever they point to must live as long as the table: literals,
// or a string at namespace scope such as kBusCategory.
struct QueryCase
{
    const char* document; // file of tests/data/fdt, or "@name" for a text of the table below
    Manager manager;
    const char* context;  // query for the node to start from; null: the document
    const char* query;
    // The test takes a negative number as "at least one", for queries such as //@* whose exact
    // result would change with every edit of the document. A 0 states that the query is accepted
    // and selects nothing, and goes with a null value.
    long count;           // number of selected nodes; -1: at least one
    // An empty string is a real expectation and differs from null: it demands that the first
    // node's value is empty, as for an element that carries attributes but no text.
    const char* value;    // value of the first selected node; null: not checked
};

// The names with @ are compared first and whatever is left is taken as a file name, so a new @name
// needs its own branch here; without one it would be looked for as a file in tests/data/fdt.
_bstr_t DocumentText(const std::string& name)
{
    if (name == "@settings")
        return _bstr_t(ReadFile(SourcePath("XML/DTMSettings.xml")).c_str());
    if (name == "@language")
        return _bstr_t(ReadFile(SourcePath("NLS/Language.xml")).c_str());
    if (name == "@logger")
        return u"<Configuration outFile='C:\\log\\dtm.log' truncate='1' logLevel='LOG_LEVEL_TRACE'/>";
    if (name == "@userdoc")
        return u"<UserDocumentation functionId='0'><DocumentationData/></UserDocumentation>";
    // The template comes from the library's own function and not from a copy in the test, so a
    // change to the template shows in the rows that query it.
    if (name == "@audit")
        return GetAuditTrailEventTemplate(AuditTrailEventKind_Function);
    if (name == "@auditVariable")
        return GetAuditTrailEventTemplate(AuditTrailEventKind_Variable);
    return _bstr_t(ReadFile(SourcePath("tests/data/fdt/" + name)).c_str());
}

// Returns a reference that stays valid after the call, because the custom manager is a
// function-local static. It is built once, on the first call, whichever manager that call asks
// for.
INamespaceManager& ManagerOf(Manager manager)
{
    static CNamespaceManager custom = [] {
        CNamespaceManager m;
        // The prefix e is bound to the schema that the documents reach through fdt, while fdt
        // itself gets a foreign URI below. A query with e that finds a node and one with fdt that
        // finds none together prove that the URI decides.
        m.AddNamespace(u"e", u"x-schema:FDTDataTypesSchema.xml");
        m.AddNamespace(u"devList", u"x-schema:DTMDeviceListSchema.xml");
        m.AddNamespace(u"fdt", u"urn:other");
        return m;
    }();
    switch (manager)
    {
    case Manager::FdtCommon:
        return GetFdtCommonNamespaceManager();
    case Manager::Custom:
        return custom;
    default:
        return GetNullNamespaceManager();
    }
}

// Has to stay above kCases: objects of one source file are initialised in the order of their
// definition, and a row of the table takes this string's c_str().
const std::string kBusCategory = "036D1498-387B-11D4-86E1-00E0987270B9";

// Positions in brackets count from zero: in InformationDocument.xml DtmDeviceType[0] selects a
// node and [1] none, so DtmVariable[2] means the third. A query that begins with // searches the
// whole document even from a context node, as the row from SlaveAddress to DeviceIcon shows. The
// first node of a union need not come from its first operand: the row joining @slaveAddress and
// @path expects the icon's path as its value.
const QueryCase kCases[] = {
    // Parameter document: default namespace without prefix, fdt as written.
    {"ParameterDocument.xml", Manager::None, nullptr, "/FDT/DtmDevice/ExportedVariables", 1, nullptr},
    {"ParameterDocument.xml", Manager::None, nullptr, "//FDT/DtmDevice/@fdt:tag", 1, "PT-101"},
    {"ParameterDocument.xml", Manager::None, nullptr, "//DtmDevice/BusInformation", 1, nullptr},
    {"ParameterDocument.xml", Manager::None, nullptr, "//BusInformation/SlaveAddress/@slaveAddress", 1, "3"},
    {"ParameterDocument.xml", Manager::None, nullptr, "//fdt:DtmDeviceType", 1, nullptr},
    {"ParameterDocument.xml", Manager::None, "//fdt:DtmDeviceType", "fdt:VersionInformation/@name", 1, "KR70"},
    {"ParameterDocument.xml", Manager::None, "//fdt:DtmDeviceType", ".//fdt:BusCategory/@busCategory", 1,
     kBusCategory.c_str()},
    {"ParameterDocument.xml", Manager::None, nullptr, "/FDT/*/@fdt:tag", 1, "PT-101"},
    {"ParameterDocument.xml", Manager::None, nullptr, "//FDT/@fdt:storageState", 1, "persistent"},
    {"ParameterDocument.xml", Manager::None, nullptr, "//fdt:DtmVariable", 6, nullptr},
    {"ParameterDocument.xml", Manager::None, nullptr, "//fdt:DtmVariable[2]/@name", 1, "pressureUnits"},
    {"ParameterDocument.xml", Manager::None, nullptr,
     "//fdt:DtmVariable[@name='pressureUnits']//fdt:Variable/fdt:EnumeratorEntry/@index", 1, "7"},
    {"ParameterDocument.xml", Manager::None, nullptr, "//fdt:DtmVariable[@statusFlag]/@name", 1, "sensorTemperature"},
    {"ParameterDocument.xml", Manager::None, nullptr, "//fdt:DtmVariable[not(@statusFlag) and fdt:Unit]/@name", 1,
     "pressureValue"},
    {"ParameterDocument.xml", Manager::None, nullptr, "//fdt:DtmVariable[@name='tag' or @name='date']", 2, nullptr},
    {"ParameterDocument.xml", Manager::None, nullptr, "//fdt:DtmVariable[@name!='tag']", 5, nullptr},
    {"ParameterDocument.xml", Manager::None, nullptr,
     "//fdt:BusCategory[fdt:CommunicationTypeEntry/@communicationType='required']/@busCategoryName", 1, "HART"},
    {"ParameterDocument.xml", Manager::None, nullptr, "//fdt:BusCategory[not(fdt:CommunicationTypeEntry)]", 0, nullptr},
    {"ParameterDocument.xml", Manager::None, nullptr, "//fdt:BusCategories/fdt:*", 1, nullptr},
    {"ParameterDocument.xml", Manager::None, nullptr, "//SlaveAddress[@slaveAddress=3]", 1, nullptr},
    {"ParameterDocument.xml", Manager::None, nullptr, "(//SlaveAddress/@slaveAddress|//fdt:DeviceIcon/@path)", 2,
     "Images\\KR70.ico"},
    {"ParameterDocument.xml", Manager::None, nullptr, "//SlaveAddress|//fdt:DeviceIcon", 2, nullptr},
    {"ParameterDocument.xml", Manager::None, "//SlaveAddress", ".", 1, ""},
    {"ParameterDocument.xml", Manager::None, "//SlaveAddress", "./@slaveAddress", 1, "3"},
    {"ParameterDocument.xml", Manager::None, "//SlaveAddress", "@*", 1, "3"},
    {"ParameterDocument.xml", Manager::None, "//SlaveAddress", "../SlaveAddress/@slaveAddress", 1, "3"},
    {"ParameterDocument.xml", Manager::None, "//SlaveAddress", "//fdt:DeviceIcon/@path", 1, "Images\\KR70.ico"},
    {"ParameterDocument.xml", Manager::None, nullptr, "//@*", -1, nullptr},
    {"ParameterDocument.xml", Manager::FdtCommon, nullptr, "//fdt:DtmDeviceType/@deviceTypeId", 1, "125"},
    {"ParameterDocument.xml", Manager::FdtCommon, nullptr, "//fdt:CommunicationError", 0, nullptr},
    // Communication error: found with or without declared prefixes; a
    // declared prefix matches by namespace, not by the written prefix.
    {"CommunicationError.xml", Manager::None, nullptr, "//fdt:CommunicationError/@communicationError", 1, "timeout"},
    {"CommunicationError.xml", Manager::FdtCommon, nullptr, "//fdt:CommunicationError/@tag", 1, "PT-101"},
    {"CommunicationError.xml", Manager::Custom, nullptr, "//e:CommunicationError/@descriptor", 1,
     "No answer from the device"},
    {"CommunicationError.xml", Manager::Custom, nullptr, "//fdt:CommunicationError", 0, nullptr},
    // Function list and function call.
    {"FunctionList.xml", Manager::None, nullptr, "//*[@functionId='3']/@fdt:name", 1, "3"},
    {"FunctionList.xml", Manager::None, "//*[@functionId='10']", "./@printable", 1, "0"},
    {"FunctionList.xml", Manager::None, "//*[@functionId='10']", "./Status/@enabled", 1, "1"},
    {"FunctionList.xml", Manager::None, "//*[@functionId='2']", "./@printableStandardFunction", 1, "1"},
    {"FunctionList.xml", Manager::None, nullptr, "//*[@functionId='99']", 0, nullptr},
    {"FunctionList.xml", Manager::FdtCommon, nullptr, "//appId:ApplicationId/@applicationId", 2,
     "fdtOfflineParameterize"},
    {"FunctionCall.xml", Manager::FdtCommon, nullptr, "//@func:functionId", 1, "3"},
    {"FunctionCall.xml", Manager::None, nullptr, "//@func:functionId", 1, "3"},
    {"FunctionCall.xml", Manager::FdtCommon, nullptr, "//@ops:operationPhase", 1, "engineering"},
    {"FunctionCall.xml", Manager::None, nullptr, "//FDTFunctionCall", 1, nullptr},
    // Information document, FDT version, phase, user.
    {"InformationDocument.xml", Manager::FdtCommon, nullptr, "//dtmInfo:DtmInfo/fdt:VersionInformation/@name", 1,
     "KR70 DTM"},
    {"InformationDocument.xml", Manager::None, "//DtmInfo", "DtmDeviceTypes/fdt:DtmDeviceType[0]/@deviceTypeId", 1,
     "125"},
    {"InformationDocument.xml", Manager::None, "//DtmInfo", "DtmDeviceTypes/fdt:DtmDeviceType[1]", 0, nullptr},
    {"FdtVersion.xml", Manager::FdtCommon, nullptr, "//fdtvers:FDTVersion/@minor", 1, "2"},
    {"FdtVersion.xml", Manager::None, nullptr, "//@major", 1, "1"},
    {"OperationPhase.xml", Manager::None, nullptr, "//@operationPhase", 1, "engineering"},
    {"UserInformation.xml", Manager::None, nullptr, "//@userLevel", 1, "maintenance"},
    // Frame answers.
    {"Topology.xml", Manager::None, nullptr, "//DtmSystemTag/@systemTag", 3, "{6F3A1C20-0001-4C1D-9B7A-000000000001}"},
    {"StateTransition.xml", Manager::None, nullptr, "//PreviousState/@fdt:dtmStateMachine", 1, "online"},
    {"DeviceList.xml", Manager::Custom, nullptr, "/FDT/DeviceList/Device|/devList:FDT/devList:DeviceList/devList:Device",
     2, nullptr},
    // The library's own files and templates.
    {"@settings", Manager::None, nullptr, "//add[@key='Logger']/@LogLevel", 1, "2"},
    {"@settings", Manager::None, nullptr, "//add[@key='CyclicParameterReading']/@TimeInterval", 1, "10000"},
    {"@logger", Manager::None, nullptr, "//Configuration/@outFile", 1, "C:\\log\\dtm.log"},
    {"@logger", Manager::None, nullptr, "//@truncate", 1, "1"},
    {"@logger", Manager::None, nullptr, "//Configuration/@logLevel", 1, "LOG_LEVEL_TRACE"},
    {"@language", Manager::None, nullptr, "//languages/language", 2, ""},
    {"@language", Manager::None, nullptr, "//locale", -1, "No audit-trail transaction has been started."},
    {"@language", Manager::None, "//locale", "../@key", 1, "AUDIT_TRAIL_NOT_STARTED"},
    {"@userdoc", Manager::None, nullptr, "//UserDocumentation/@functionId", 1, "0"},
    {"@userdoc", Manager::None, nullptr, "//UserDocumentation/DocumentationData", 1, ""},
    {"@audit", Manager::None, nullptr, "//AuditTrailFunctionEvent/@fdt:display", 1, ""},
    {"@audit", Manager::None, nullptr, "//AuditTrailEvent/@fdt:descriptor", 0, nullptr},
    {"@auditVariable", Manager::None, nullptr, "//ChangedTo/AuditTrailVariable/@fdt:display", 1, ""},
    {"@auditVariable", Manager::None, "//ChangedFrom/AuditTrailVariable", "./fdt:Unit", 0, nullptr},
};
} // namespace

// Runs each row through three ways of asking the same question: selectNodes for the count,
// NodeExists for the presence and GetNodeValue for the text. A failed EXPECT lets the remaining
// rows run, while a missing context node ends the test.
TEST(QueryTable, EveryReaderQueryFindsWhatItIsWrittenFor)
{
    for (const QueryCase& c : kCases)
    {
        // The rows share the same assertions, so only this trace tells which one failed. A null
        // context is replaced by an empty text, because a null pointer must not be appended to a
        // std::string.
        SCOPED_TRACE(std::string(c.document) + " | " + (c.context ? c.context : "") + " | " + c.query);
        // Loaded without validation, so the result depends on the query and the manager alone and
        // no schema has to be present.
        IXMLDOMDocument2Ptr document = GetXMLLoader()->LoadFromString(DocumentText(c.document), false,
                                                                      ManagerOf(c.manager));
        // The context is a query too and yields its first match: //locale matches many nodes, and
        // ../@key is then read from the parent of the first one. The document is converted
        // explicitly so that both branches have the same type.
        IXMLDOMNodePtr start = c.context ? document->selectSingleNode(c.context) : IXMLDOMNodePtr(document);
        // Has to be an ASSERT, since start is dereferenced on the next line.
        ASSERT_NE(start, nullptr);
        const LONG count = start->selectNodes(c.query)->Getlength();
        if (c.count < 0)
        {
            EXPECT_GT(count, 0);
        }
        else
        {
            EXPECT_EQ(count, c.count);
        }
        // Compared with the count just found and not with the table, so the check also holds for
        // rows with -1, and for rows with 0 it demands false.
        EXPECT_EQ(CXMLUtilities::NodeExists(start, c.query), count > 0);
        if (c.value)
        {
            EXPECT_EQ(Utf8(CXMLUtilities::GetNodeValue(start, c.query, true)), c.value);
        }
    }
}

// A query with a syntax error must be told apart from one that finds nothing. The four texts have
// an open quote, an open bracket, a stray parenthesis and a function call in place of a path.
TEST(QueryTable, QueriesThePatternLanguageRefusesRaiseComErrors)
{
    // The element and its attribute match the queries apart from their errors: //a[@b='1'] would
    // select the element. The exceptions therefore come from the syntax and not from a lack of
    // nodes.
    IXMLDOMDocument2Ptr document = GetXMLLoader()->LoadFromString(u"<a b='1'/>", false);
    for (const char16_t* query : {u"//a[@b='1]", u"//a[", u"//a/@b)", u"count(//a)"})
        EXPECT_THROW(CXMLUtilities::GetNodeValue(document, query, false), _com_error) << Utf8(query);
}
