// Selection queries: every query form the libraries use, evaluated with the
// platform parser's default selection semantics (root search for "//" from a
// node, 0-based positions, unprefixed names for default-namespace elements,
// prefixes as written or through "SelectionNamespaces").
#include "XmlTestSupport.h"

#include <map>
#include <string>
#include <thread>
#include <vector>

namespace
{
using xmltest::Signature;
using xmltest::Signatures;

// The raw string opens directly with the XML declaration because nothing, not even a line break,
// may precede it. The table's expected strings depend on the order, number and attributes of these
// elements, and the detached-subtree test reads BusInformation too, so check both when editing.
// Repeated elements such as Function or BusCategory differ in attributes or children so that
// predicates can tell them apart.
const char* const kFdtDocument = R"(<?xml version='1.0'?>
<FDT xmlns='x-schema:DTMParameterSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml'
     xmlns:appId='x-schema:FDTApplicationIdSchema.xml' fdt:dataSetState='allPublished'>
  <DtmDevice fdt:tag='TT 101' fdt:id='d1'>
    <DtmDeviceTypes>
      <fdt:DtmDeviceType name='first'><fdt:VersionInformation name='V1' date='2008-04-03'/></fdt:DtmDeviceType>
      <fdt:DtmDeviceType name='second'/>
    </DtmDeviceTypes>
    <BusInformation><SlaveAddress slaveAddress='3' fdt:readAccess='1'/></BusInformation>
    <ExportedVariables>
      <fdt:DtmVariables><fdt:DtmVariable name='PV'/><Group><fdt:DtmVariable name='SV'/></Group></fdt:DtmVariables>
    </ExportedVariables>
  </DtmDevice>
  <FDTChannel fdt:tag='ch1' byteLength='4'/>
  <Functions>
    <StandardFunctions/>
    <Function functionId='7' printable='1'><Status enabled='1'/>
      <appId:FDTApplicationIds><appId:ApplicationId applicationId='5'/></appId:FDTApplicationIds></Function>
    <Function functionId='8' refreshing='1' parameterID='42'/>
  </Functions>
  <UILayoutDescription progId='KR70.Online'>
    <ApplicationArea><GenericView viewId='3'>
      <Control tag='{T1}' enabled='1'/><Nested><Control tag="it's" enabled='0'/></Nested>
    </GenericView></ApplicationArea>
  </UILayoutDescription>
  <UILayoutDescription><NavigationArea hide='0'><Entry label='{LBL}'/></NavigationArea></UILayoutDescription>
  <fdt:BusCategories>
    <fdt:BusCategory busCategory='b1'><fdt:CommunicationTypeEntry communicationType='required'/></fdt:BusCategory>
    <fdt:BusCategory busCategory='b2'/>
    <fdt:BusCategory busCategory='b3'><fdt:CommunicationTypeEntry communicationType='supported'/></fdt:BusCategory>
  </fdt:BusCategories>
  <fdt:DtmDocuments>
    <fdt:DtmDocument documentClassification='manual' documentLanguageId='1033'/>
    <fdt:DtmDocument documentClassification='manual'/>
  </fdt:DtmDocuments>
  <fdt:DeviceIcon path='a.ico' deviceGraphicState='1'/><fdt:DeviceIcon path='b.ico'/>
</FDT>)";

// The FDT data-types namespace bound to another prefix than the queries use.
const char* const kOtherPrefixDocument =
    "<x:Root xmlns:x='x-schema:FDTDataTypesSchema.xml'><x:Item n='1'/><Plain/></x:Root>";
// The two device lists have the same shape, one without a namespace and one within a default
// namespace. The address, 1 or 2, shows in the expected signature which of them answered the
// query.
const char* const kDeviceListPlain = "<FDT><DeviceList><Device address='1'/></DeviceList></FDT>";
const char* const kDeviceListNamespaced =
    "<FDT xmlns='x-schema:DTMDeviceListSchema.xml'><DeviceList><Device address='2'/></DeviceList></FDT>";

// The adjacent literals are joined into one string, so the space at the end of each line is needed
// to separate the declarations. The text also ends in a space, which the property has to accept.
const char* const kCommonPrefixes =
    "xmlns:fdt='x-schema:FDTDataTypesSchema.xml' xmlns:dtmInfo='x-schema:DTMInformationSchema.xml' "
    "xmlns:appId='x-schema:FDTApplicationIdSchema.xml' xmlns:func='x-schema:DTMFunctionsSchema.xml' ";

// Rows fill this aggregate by position, so a new field in the middle would shift the values of
// every row in the table. It holds plain pointers, which is enough because the rows use string
// literals and the constants above.
struct QueryCase
{
    const char* document;   // key of the documents below
    const char* selection;  // SelectionNamespaces, or null
    // The first match in document order becomes the context. "//Function", for example, gives the
    // element with functionId 7, which is why the row for "@functionId" expects only
    // "@functionId=7".
    const char* context;    // query selecting the context node, or null for the document
    const char* query;
    // Signatures are separated by single spaces, though a value such as "TT 101" may itself
    // contain one. In these rows an attribute reads "@name=value", and an element is its name
    // followed in parentheses by the value of its first attribute that is not a namespace
    // declaration, as in "Function(7)". An element without such an attribute is the bare name, as
    // in "Group".
    const char* expected;   // signatures of the results in order ("" for none)
};

// One row per query form of the libraries.
const QueryCase kCases[] = {
    // Absolute paths and "//" searches; unprefixed names are default-namespace elements.
    {"fdt", nullptr, nullptr, "/FDT/DtmDevice", "DtmDevice(TT 101)"},
    {"fdt", nullptr, nullptr, "/FDT", "FDT(allPublished)"},
    {"fdt", nullptr, nullptr, "/", "#document"},
    {"fdt", nullptr, nullptr, "//DtmDevice", "DtmDevice(TT 101)"},
    {"fdt", nullptr, nullptr, "//FDT/@fdt:dataSetState", "@fdt:dataSetState=allPublished"},
    {"fdt", nullptr, nullptr, "//DtmDevice/@fdt:tag", "@fdt:tag=TT 101"},
    {"fdt", nullptr, nullptr, "/FDT/*/@fdt:tag", "@fdt:tag=TT 101 @fdt:tag=ch1"},
    {"fdt", nullptr, nullptr, "/FDT/*/@fdt:id", "@fdt:id=d1"},
    {"fdt", nullptr, nullptr, "//SlaveAddress/@*", "@slaveAddress=3 @fdt:readAccess=1"},
    {"fdt", nullptr, nullptr, "//BusInformation/SlaveAddress/@fdt:readAccess", "@fdt:readAccess=1"},
    {"fdt", nullptr, nullptr, "//fdt:BusCategory/@busCategory", "@busCategory=b1 @busCategory=b2 @busCategory=b3"},
    {"fdt", nullptr, nullptr, "//VersionInformation", ""},    // prefixed elements need their prefix
    {"fdt", nullptr, nullptr, "//fdt:DtmDevice", ""},         // and unprefixed ones none
    // Position predicates count from 0.
    {"fdt", nullptr, nullptr, "//DtmDeviceTypes/fdt:DtmDeviceType[0]", "fdt:DtmDeviceType(first)"},
    {"fdt", nullptr, nullptr, "//DtmDeviceTypes/fdt:DtmDeviceType[1]", "fdt:DtmDeviceType(second)"},
    {"fdt", nullptr, nullptr, "//DtmDeviceTypes/fdt:DtmDeviceType[2]", ""},
    {"fdt", nullptr, nullptr, "//fdt:DtmDeviceType/fdt:VersionInformation/@name", "@name=V1"},
    // Relative paths, ".", "..", ".//".
    {"fdt", nullptr, "//ExportedVariables", ".//fdt:DtmVariable", "fdt:DtmVariable(PV) fdt:DtmVariable(SV)"},
    {"fdt", nullptr, nullptr, "/FDT/DtmDevice/ExportedVariables/fdt:DtmVariables//fdt:DtmVariable",
     "fdt:DtmVariable(PV) fdt:DtmVariable(SV)"},
    {"fdt", nullptr, nullptr, "//ExportedVariables/fdt:DtmVariables", "fdt:DtmVariables"},
    {"fdt", nullptr, "//fdt:DtmVariable", "./@name", "@name=PV"},
    {"fdt", nullptr, "//Group", ".", "Group"},
    {"fdt", nullptr, "//Group", "..", "fdt:DtmVariables"},
    {"fdt", nullptr, "//fdt:VersionInformation", "../@name", "@name=first"},
    {"fdt", nullptr, "//fdt:VersionInformation/@date", "..", "fdt:VersionInformation(V1)"},
    {"fdt", nullptr, "//DtmDevice", "./DtmDeviceTypes/fdt:DtmDeviceType", "fdt:DtmDeviceType(first) fdt:DtmDeviceType(second)"},
    {"fdt", nullptr, "//Function", "./Status/@enabled", "@enabled=1"},
    {"fdt", nullptr, "//Function", "Status/@enabled", "@enabled=1"},
    {"fdt", nullptr, "//GenericView", ".//@tag", "@tag={T1} @tag=it's"},
    {"fdt", nullptr, "//GenericView", "./*/@enabled", "@enabled=1"},
    // "//" from a node searches from the document root.
    {"fdt", nullptr, "//Group", "//FDTChannel", "FDTChannel(ch1)"},
    {"fdt", nullptr, "//Group", "//fdt:DtmVariable[@name='PV']", "fdt:DtmVariable(PV)"},
    // Predicates: attribute values, existence, not(), and, child paths.
    {"fdt", nullptr, nullptr, "//fdt:DtmVariable[@name='SV']", "fdt:DtmVariable(SV)"},
    {"fdt", nullptr, nullptr, "//*[@functionId='7']", "Function(7)"},
    {"fdt", nullptr, nullptr, "//*[@refreshing='1']/@parameterID", "@parameterID=42"},
    {"fdt", nullptr, nullptr, "//UILayoutDescription[@progId='KR70.Online']", "UILayoutDescription(KR70.Online)"},
    {"fdt", nullptr, nullptr, "//UILayoutDescription[not(@progId)]", "UILayoutDescription"},
    {"fdt", nullptr, nullptr, "//UILayoutDescription/ApplicationArea/GenericView[@viewId='3']", "GenericView(3)"},
    {"fdt", nullptr, nullptr, "//Control[@tag='{T1}']/@enabled", "@enabled=1"},
    {"fdt", nullptr, nullptr, "//Control[@tag=\"it's\"]/@enabled", "@enabled=0"},
    {"fdt", nullptr, nullptr, "//NavigationArea/@hide", "@hide=0"},
    {"fdt", nullptr, nullptr,
     "/FDT/UILayoutDescription[@progId='KR70.Online']/ApplicationArea/GenericView[@viewId='3']/Control[@tag='{T1}']",
     "Control({T1})"},
    {"fdt", nullptr, "//Function", "@functionId", "@functionId=7"},
    // Attributes of the context node alone (answered from its attribute list).
    {"fdt", nullptr, "//DtmDevice", "./@fdt:tag", "@fdt:tag=TT 101"},
    {"fdt", nullptr, "//DtmDevice", "@tag", ""},
    {"fdt", kCommonPrefixes, "//DtmDevice", "@fdt:id", "@fdt:id=d1"},
    {"fdt", nullptr, "//SlaveAddress", "././@*", "@slaveAddress=3 @fdt:readAccess=1"},
    {"fdt", nullptr, "//SlaveAddress", "@fdt:*", "@fdt:readAccess=1"},
    {"fdt", nullptr, "//SlaveAddress", "./@missing", ""},
    {"fdt", nullptr, "//FDTChannel/@byteLength", "./@byteLength", ""},
    {"fdt", nullptr, nullptr, "@fdt:dataSetState", ""},
    {"other", kCommonPrefixes, "//x:Item", "./@n", "@n=1"},
    {"fdt", nullptr, nullptr, "//fdt:BusCategories/fdt:BusCategory[not(fdt:CommunicationTypeEntry)]", "fdt:BusCategory(b2)"},
    {"fdt", nullptr, nullptr, ".//fdt:BusCategory[fdt:CommunicationTypeEntry/@communicationType='required']",
     "fdt:BusCategory(b1)"},
    {"fdt", nullptr, nullptr, ".//fdt:BusCategory[fdt:CommunicationTypeEntry/@communicationType='supported']",
     "fdt:BusCategory(b3)"},
    {"fdt", nullptr, nullptr, ".//fdt:DtmDocument[@documentLanguageId]", "fdt:DtmDocument(manual)"},
    {"fdt", nullptr, nullptr,
     ".//fdt:DtmDocument[@documentClassification='manual' and @documentLanguageId='1033']/@documentLanguageId",
     "@documentLanguageId=1033"},
    {"fdt", nullptr, nullptr, ".//fdt:DeviceIcon[not(@deviceGraphicState)]", "fdt:DeviceIcon(b.ico)"},
    {"fdt", nullptr, nullptr, "//Function/appId:FDTApplicationIds/appId:ApplicationId", "appId:ApplicationId(5)"},
    {"fdt", nullptr, nullptr, "//Function[@functionId='7' or @functionId='8']/@functionId", "@functionId=7 @functionId=8"},
    {"fdt", nullptr, nullptr, "//Function[@functionId!='7']/@functionId", "@functionId=8"},
    {"fdt", nullptr, nullptr, "//Function[@functionId=8]/@functionId", "@functionId=8"},
    // Unions, with and without parentheses, in document order.
    {"fdt", nullptr, nullptr, "(//StandardFunctions|//Functions)", "Functions StandardFunctions"},
    {"fdt", nullptr, "//BusInformation", "(SlaveAddress|MasterSlaveBus|UserDefinedBus)", "SlaveAddress(3)"},
    {"fdt", nullptr, nullptr, "//FDTChannel/@byteLength|//DtmDevice/@fdt:id", "@fdt:id=d1 @byteLength=4"},
    // With the common prefixes declared, unprefixed names still mean the default namespace.
    {"fdt", kCommonPrefixes, nullptr, "//fdt:DtmDeviceType[1]/@name", "@name=second"},
    {"fdt", kCommonPrefixes, nullptr, "/FDT/DtmDevice/@fdt:tag", "@fdt:tag=TT 101"},
    {"fdt", kCommonPrefixes, nullptr, "//Function/appId:FDTApplicationIds/appId:ApplicationId/@applicationId",
     "@applicationId=5"},
    // Declared prefixes resolve by namespace URI; undeclared ones as the document writes them.
    {"other", nullptr, nullptr, "//x:Item", "x:Item(1)"},
    {"other", nullptr, nullptr, "//fdt:Item", ""},
    {"other", kCommonPrefixes, nullptr, "//fdt:Item", "x:Item(1)"},
    {"other", kCommonPrefixes, nullptr, "//x:Item", "x:Item(1)"},
    {"other", "xmlns:x='urn:another'", nullptr, "//x:Item", ""},
    {"other", nullptr, nullptr, "/x:Root/Plain", "Plain"},
    {"devlist", "xmlns:devList='x-schema:DTMDeviceListSchema.xml' ", nullptr,
     "/FDT/DeviceList/Device|/devList:FDT/devList:DeviceList/devList:Device", "Device(1)"},
    {"devlist-ns", "xmlns:devList='x-schema:DTMDeviceListSchema.xml' ", nullptr,
     "/FDT/DeviceList/Device|/devList:FDT/devList:DeviceList/devList:Device", "Device(2)"},
};

// The fixture has no state of its own; it only carries the row, which the test body reads through
// GetParam().
class QueryTable : public ::testing::TestWithParam<QueryCase>
{
};

// Maps a row's document key to its text and loads it again on each call. Only the table of texts
// is kept between calls, so a test that sets properties works on the document it has just loaded.
IXMLDOMDocument2Ptr DocumentFor(const std::string& key)
{
    static const std::map<std::string, const char*> texts = {
        {"fdt", kFdtDocument},
        {"other", kOtherPrefixDocument},
        {"devlist", kDeviceListPlain},
        {"devlist-ns", kDeviceListNamespaced},
    };
    // at() throws std::out_of_range for an unknown key, so a misspelt document name in a row stops
    // that test instead of loading something else.
    return xmltest::Load(texts.at(key));
}

TEST_P(QueryTable, SelectsTheNodesOfTheDefaultSelectionLanguage)
{
    const QueryCase& c = GetParam();
    IXMLDOMDocument2Ptr doc = DocumentFor(c.document);
    // A null selection leaves the property untouched, which is how rows exercise prefixes as the
    // document writes them. The property is set before the context lookup because that query is
    // resolved with the declared prefixes as well.
    if (c.selection)
        doc->setProperty("SelectionNamespaces", c.selection);
    // Without a context query the document node itself is the start. That is why the row
    // "@fdt:dataSetState" expects nothing: the attribute belongs to the FDT element, and a
    // document node has no attributes.
    IXMLDOMNodePtr context = doc;
    if (c.context)
    {
        context = doc->selectSingleNode(c.context);
        // The fatal form is needed here, since the lines below call through this pointer. A
        // context query that finds nothing is a mistake in the row, not an empty result.
        ASSERT_TRUE(context) << c.context;
    }
    IXMLDOMNodeListPtr all = context->selectNodes(c.query);
    // Comparing one joined string checks number, order and content together. For the union
    // "//FDTChannel/@byteLength|//DtmDevice/@fdt:id" the result is "@fdt:id=d1 @byteLength=4":
    // DtmDevice comes first in the document although its branch is written second.
    EXPECT_EQ(Signatures(all), c.expected) << c.query;
    // selectSingleNode gives the first of them, or null.
    IXMLDOMNodePtr first = context->selectSingleNode(c.query);
    // An empty list has no item 0 to compare with, so here the single-node call must give null
    // instead.
    if (all->Getlength() == 0)
        EXPECT_FALSE(first) << c.query;
    else
        EXPECT_EQ(first, all->Getitem(0)) << c.query; // the same node object
}

// Test names may hold only letters, digits and underscores, so the query text cannot serve as one.
// The number is the row's index in kCases from 0, so Q0 is "/FDT/DtmDevice"; inserting a row
// renumbers those after it, while the failure messages print the query itself.
std::string CaseName(const ::testing::TestParamInfo<QueryCase>& info)
{
    return "Q" + std::to_string(info.index);
}

// ValuesIn takes the whole array, so a row added to kCases becomes a test without any change here.
INSTANTIATE_TEST_SUITE_P(AllForms, QueryTable, ::testing::ValuesIn(kCases), CaseName);

// Queries outside the language are refused with an error, never answered with "nothing".
TEST(XmlQueryErrors, UnparsableQueriesRaiseComErrors)
{
    IXMLDOMDocument2Ptr doc = xmltest::Load(kFdtDocument);
    // Most entries are cut short or unbalanced. Others read like complete expressions but name
    // something that does not exist, such as the axis in "a::b" or the variable in "$x"; these too
    // must be errors and not empty results.
    const char* const bad[] = {
        "",
        "//",
        "//Control[",
        "//Control[@tag='x]",
        "//Control[@tag='it's']", // an apostrophe in a tag closes the literal
        "//Control]",
        "@",
        "//Control[@tag=]",
        "((//Control)",
        "//Control/",
        "a::b",
        "//Control[@tag='x' and]",
        "$x",
    };
    for (const char* query : bad)
    {
        // Each query goes through both calling styles: the wrapper method has to throw _com_error,
        // while the raw_ method further down has to return the same failure as an HRESULT.
        try
        {
            doc->selectSingleNode(query);
            // Reached only when the call returned normally. ADD_FAILURE does not leave the test,
            // so the remaining queries are still tried.
            ADD_FAILURE() << "no error for " << query;
        }
        catch (const _com_error& e)
        {
            EXPECT_EQ(e.Error(), E_FAIL) << query;
            EXPECT_NE(xmltest::Utf8(e.Description()), "") << query;
        }
        // Starting from null lets the check after the call show that a failed query hands out no
        // list.
        IXMLDOMNodeList* list = nullptr;
        EXPECT_EQ(doc->raw_selectNodes(_bstr_t(query), &list), E_FAIL) << query;
        EXPECT_EQ(list, nullptr);
    }
}

TEST(XmlQueryErrors, DeeplyNestedQueriesAreRefusedNotOverflowed)
{
    IXMLDOMDocument2Ptr doc = xmltest::Load("<a/>");
    // This constructor repeats the character, giving 10000 opening parentheses. They are never
    // closed, so the query is an error at any depth; the point is that it arrives as an exception,
    // where a parser recursing once per parenthesis without a limit could exhaust the stack and
    // end the whole test run.
    std::string query(10000, '(');
    query += "a";
    EXPECT_THROW(doc->selectNodes(query.c_str()), _com_error);
}

TEST(XmlQueryErrors, InvalidSelectionNamespacesAreRefused)
{
    IXMLDOMDocument2Ptr doc = xmltest::Load("<a/>");
    // The four refusals differ in cause: a URI without quotes, a declaration without "xmlns:", a
    // selection language that is not accepted, and an unknown property name.
    EXPECT_THROW(doc->setProperty("SelectionNamespaces", "xmlns:p=uri"), _com_error);
    EXPECT_THROW(doc->setProperty("SelectionNamespaces", "p='uri'"), _com_error);
    EXPECT_THROW(doc->setProperty("SelectionLanguage", "XPath"), _com_error);
    EXPECT_THROW(doc->setProperty("NoSuchProperty", "x"), _com_error);
    // Both quote styles, repeated spaces and a trailing space are allowed. The property then
    // returns the text character for character, not a tidied form.
    doc->setProperty("SelectionNamespaces", "xmlns:p=\"uri\"  xmlns:q='u2' ");
    EXPECT_EQ(xmltest::Utf8(_bstr_t(doc->getProperty("SelectionNamespaces"))), "xmlns:p=\"uri\"  xmlns:q='u2' ");
}

// A declaration text is parsed once and its table shared by the documents
// that declare it: every document still resolves its own prefixes, whichever
// texts other documents (on other threads, too) declared before it, and
// beyond the texts that keep a shared table.
TEST(XmlQuerySelection, EveryDocumentResolvesThePrefixesItDeclared)
{
    // More texts than the platform keeps shared tables for (32).
    constexpr int kTexts = 48;
    // Builds 48 elements with the same local name, each in its own namespace "urn:<k>" and
    // carrying k as an attribute. The value read through a prefix therefore reveals which URI that
    // prefix was resolved to.
    std::string text = "<r>";
    for (int k = 0; k < kTexts; ++k)
        text += "<e xmlns='urn:" + std::to_string(k) + "' k='" + std::to_string(k) + "'/>";
    text += "</r>";
    // Declares p as urn:<k> (and q as urn:<k+1>, written in two ways) and reads p:e and q:e back.
    auto check = [&](int k, int variant) {
        // Every call works on a document of its own and returns its findings as text, empty when
        // all is well. It makes no assertions itself, so threads can run it and leave the
        // reporting to the main thread.
        IXMLDOMDocument2Ptr doc = xmltest::Load(text);
        // The remainder wraps the last index around: for k = 47 the next is 0, so q always names a
        // namespace that occurs in the document.
        const std::string next = std::to_string((k + 1) % kTexts);
        // The two variants bind the same prefixes but differ in order, quotes and trailing space,
        // so they are different texts. With 48 values of k that makes 96 distinct declarations,
        // well beyond the 32 that keep a shared table.
        const std::string declarations = variant == 0 ? "xmlns:p='urn:" + std::to_string(k) + "' xmlns:q='urn:" + next + "'"
                                                      : "xmlns:q=\"urn:" + next + "\" xmlns:p='urn:" + std::to_string(k) + "' ";
        doc->setProperty("SelectionNamespaces", declarations.c_str());
        std::string problems;
        // For k = 3 the p query must give "@k=3" and the q query "@k=4". A table taken from
        // another document's declaration would show up as a different number or as no node.
        if (Signature(doc->selectSingleNode("//p:e/@k")) != "@k=" + std::to_string(k))
            problems += "p of " + declarations + "; ";
        if (Signature(doc->selectSingleNode("//q:e/@k")) != "@k=" + next)
            problems += "q of " + declarations + "; ";
        if (xmltest::Utf8(_bstr_t(doc->getProperty("SelectionNamespaces"))) != declarations)
            problems += "text of " + declarations + "; ";
        return problems;
    };
    // The second round declares every text again after the 95 others have been used, so a text is
    // also checked when it comes back later.
    for (int round = 0; round < 2; ++round)
        for (int k = 0; k < kTexts; ++k)
            for (int variant = 0; variant < 2; ++variant)
                EXPECT_EQ(check(k, variant), "");

    // One slot per thread, sized before any thread starts and not resized afterwards. Each thread
    // appends only to its own string, so no lock is needed.
    std::vector<std::string> problems(4);
    {
        std::vector<std::thread> threads;
        // The index t is captured by value because the loop changes it while earlier threads are
        // already running; everything else is shared by reference and outlives the threads.
        for (std::size_t t = 0; t < problems.size(); ++t)
            threads.emplace_back([&, t] {
                // The starting points are 0, 7, 14 and 21, and the remainder makes each thread
                // cover all 48 values. Threads 0 and 2 use variant 0 and threads 1 and 3 variant
                // 1, so every text is declared by two threads, in a shifted order.
                for (int k = 0; k < kTexts; ++k)
                    problems[t] += check((k + static_cast<int>(t) * 7) % kTexts, static_cast<int>(t % 2));
            });
        // Destroying a thread that has not been joined ends the program. Joining also guarantees
        // that all writes to problems are finished before the loop below reads them.
        for (auto& thread : threads)
            thread.join();
    }
    for (const std::string& found : problems)
        EXPECT_EQ(found, "");

    // Declaring nothing again: prefixes as the document writes them.
    IXMLDOMDocument2Ptr doc = xmltest::Load("<r xmlns:p='urn:w'><p:e k='w'/></r>");
    doc->setProperty("SelectionNamespaces", "xmlns:p='urn:0'");
    // The document binds p to "urn:w", but the declared "urn:0" takes precedence, so an element
    // written as p:e is not found.
    EXPECT_FALSE(doc->selectSingleNode("//p:e"));
    doc->setProperty("SelectionNamespaces", "");
    EXPECT_EQ(Signature(doc->selectSingleNode("//p:e/@k")), "@k=w");
    EXPECT_EQ(xmltest::Utf8(_bstr_t(doc->getProperty("SelectionNamespaces"))), "");
}

// Queries on nodes outside the document tree start at the top of their own tree.
TEST(XmlQueryDetached, RootQueriesOnADetachedSubtreeUseItsTop)
{
    IXMLDOMDocument2Ptr doc = xmltest::Load(kFdtDocument);
    // VARIANT_TRUE copies the children and attributes too. The copy has no parent, so
    // BusInformation itself is the top of its tree.
    IXMLDOMNodePtr clone = doc->selectSingleNode("//BusInformation")->cloneNode(VARIANT_TRUE);
    EXPECT_EQ(Signature(clone->selectSingleNode("//SlaveAddress")), "SlaveAddress(3)");
    // The leading "/" behaves as if it stood above the top element, so the first step has to name
    // BusInformation itself, just as "/FDT" names the root element in a document.
    EXPECT_EQ(Signature(clone->selectSingleNode("/BusInformation/SlaveAddress/@fdt:readAccess")), "@fdt:readAccess=1");
    EXPECT_EQ(Signature(clone->selectSingleNode("./SlaveAddress/..")), "BusInformation");
    // DtmDevice is an ancestor of the original node. Finding nothing shows that the search stays
    // within the copy and does not move over to the document it was cloned from.
    EXPECT_FALSE(clone->selectSingleNode("//DtmDevice"));
    // There is no parent above the top of the copy, so the result is null and not an error.
    EXPECT_FALSE(clone->selectSingleNode(".."));
}
} // namespace
