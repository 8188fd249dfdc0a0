/*
 * Checks the tag filters on small inline documents, one rule at a time, and calls them directly
 * without any schema validation. Most tests build a document from a shared head, run it through
 * the FDT 1.2 filter and compare canonical forms, so input and expectation go through the same
 * normalisation. The FDT 1.2.1 and dummy filters are held to a stricter rule: their output must
 * equal the input text. The last three tests cover failure, where the filter must not throw but
 * report through the log, which they read with a LogTail created before the calls it observes.
 */
#include "DocumentsTestSupport.h"

#include "Dtm/Documents/XMLTagFilterDummy.h"
#include "Dtm/Documents/XMLTagFilter_1_2.h"
#include "Dtm/Documents/XMLTagFilter_1_2_1.h"
#include "Framework/XMLLoaderImpl.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace doctest;

namespace
{
// Leaves the FDT element open; each user appends the content and the closing tag.
const std::string kParameterHead = "<FDT xmlns='x-schema:DTMParameterSchema.xml' "
                                   "xmlns:fdt='x-schema:FDTDataTypesSchema.xml'>";
// Declares the appId prefix in addition, which the ApplicationId elements in the function tests
// need in order to parse.
const std::string kFunctionsHead = "<FDT xmlns='x-schema:DTMFunctionsSchema.xml' "
                                   "xmlns:fdt='x-schema:FDTDataTypesSchema.xml' "
                                   "xmlns:appId='x-schema:FDTApplicationIdSchema.xml'>";
// Leaves FDT, DtmInfo and DtmDeviceTypes open for kInformationTail to close. FDTVersion has only
// major and minor here, so the device type is the only part these tests expect to change.
const std::string kInformationHead = "<FDT xmlns='x-schema:DTMInformationSchema.xml' "
                                     "xmlns:fdt='x-schema:FDTDataTypesSchema.xml'><DtmInfo>"
                                     "<FDTVersion major='1' minor='2'/><DtmDeviceTypes>";
const std::string kInformationTail = "</DtmDeviceTypes></DtmInfo></FDT>";

// Runs one operation of a fresh FDT 1.2 filter and returns the canonical result. The status comes
// from the caller and must outlive the call, because the filter is given its address.
std::string Reduced(void (CXMLTagFilterBase::*filter)(_bstr_t&), const std::string& xml, FakeStatus& status)
{
    CXMLTagFilter_1_2 filterObject(&status);
    _bstr_t text(xml.c_str());
    (filterObject.*filter)(text);
    return Canonical(text);
}

// Wraps a single device type into a complete information document. The result is the whole
// document, so expectations need the same head and tail.
std::string ReducedDeviceType(const std::string& deviceType)
{
    FakeStatus status;
    return Reduced(&CXMLTagFilterBase::FilterInformationDocument, kInformationHead + deviceType + kInformationTail,
                   status);
}

std::string CanonicalOf(const std::string& xml)
{
    return Canonical(_bstr_t(xml.c_str()));
}
} // namespace

// Each operation is given all three documents, including those of another kind, because these
// filters must not touch any text. Two filters, three documents and three operations make 18
// comparisons.
TEST(TagFilter, Fdt121AndDummyFiltersLeaveEveryDocumentByteForByte)
{
    FakeStatus status;
    CXMLTagFilter_1_2_1 fdt121(&status);
    CXMLTagFilterDummy dummy(&status);
    for (const char* name : {"ParameterDocument", "InformationDocument", "FunctionList"})
    {
        const _bstr_t original = ReadText(SourcePath(std::string("tests/data/fdt/reduction/") + name + ".xml"));
        // The list type is spelled out because the two addresses have different pointer types,
        // from which no common element type could be deduced.
        for (CXMLTagFilterBase* filter : std::initializer_list<CXMLTagFilterBase*>{&fdt121, &dummy})
        {
            // One copy per operation, so a change made by one cannot be blamed on another.
            _bstr_t parameters = original, information = original, functions = original;
            filter->FilterParameterDocument(parameters);
            filter->FilterInformationDocument(information);
            filter->FilterFunctionsDocument(functions);
            EXPECT_EQ(Utf8(parameters), Utf8(original)) << name;
            EXPECT_EQ(Utf8(information), Utf8(original)) << name;
            EXPECT_EQ(Utf8(functions), Utf8(original)) << name;
        }
    }
}

// Of the three BusInformation elements only the first stays, and it loses its busCategory. Of its
// children, MasterSlaveBus comes first and stays, while SlaveAddress and fdt:BusRedundancy go. The
// fdt:tag attribute must survive.
TEST(TagFilter, KeepsTheFirstBusInformationAndItsFirstAddress)
{
    FakeStatus status;
    const std::string document =
        kParameterHead +
        "<DtmDevice fdt:tag='T'>"
        "<BusInformation fdt:busCategory='A'><MasterSlaveBus busAddress='1'/><SlaveAddress slaveAddress='2'/>"
        "<fdt:BusRedundancy/></BusInformation>"
        "<BusInformation fdt:busCategory='B'><SlaveAddress slaveAddress='3'/></BusInformation>"
        "<BusInformation><UserDefinedBus busAddress='4'/></BusInformation>"
        "</DtmDevice></FDT>";
    EXPECT_EQ(Reduced(&CXMLTagFilterBase::FilterParameterDocument, document, status),
              CanonicalOf(kParameterHead + "<DtmDevice fdt:tag='T'><BusInformation>"
                                           "<MasterSlaveBus busAddress='1'/></BusInformation></DtmDevice></FDT>"));
}

// Function 1 becomes a Function: its application id turns into the label, and the printable and
// resizable flags move to the shorter attribute names with their values kept. Function 2 has an id
// that is not converted and keeps even its printableStandardFunction. Function 3 shows that ids
// are matched with regard to case, as FDTIDENTIFY is left alone.
TEST(TagFilter, ConvertsStandardFunctionsOfTheNewStandardApplicationsOnly)
{
    FakeStatus status;
    const std::string document =
        kFunctionsHead +
        "<Functions label='---'>"
        "<StandardFunction functionId='1' printableStandardFunction='1' resizableStandardFunction='0'>"
        "<appId:ApplicationId applicationId='fdtIdentify'/></StandardFunction>"
        "<StandardFunction functionId='2' printableStandardFunction='1'>"
        "<appId:ApplicationId applicationId='fdtOfflineParameterize'/></StandardFunction>"
        "<StandardFunction functionId='3'><appId:ApplicationId applicationId='FDTIDENTIFY'/></StandardFunction>"
        "</Functions></FDT>";
    EXPECT_EQ(Reduced(&CXMLTagFilterBase::FilterFunctionsDocument, document, status),
              CanonicalOf(kFunctionsHead +
                          "<Functions label='---'>"
                          "<Function functionId='1' label='fdtIdentify' printable='1' resizable='0'/>"
                          "<StandardFunction functionId='2' printableStandardFunction='1'>"
                          "<appId:ApplicationId applicationId='fdtOfflineParameterize'/></StandardFunction>"
                          "<StandardFunction functionId='3'><appId:ApplicationId applicationId='FDTIDENTIFY'/>"
                          "</StandardFunction></Functions></FDT>"));
}

TEST(TagFilter, RemovesOnlyTheFdt121ClassificationIds)
{
    // Present in input and expectation alike, to show that removing the attribute leaves the child
    // elements in place.
    const std::string version = "<fdt:VersionInformation name='n' vendor='v' version='1' date='d'/>";
    struct Case
    {
        const char* classification;
        // True if the attribute must come through the filter unchanged.
        bool kept;
    };
    // The comparison is exact: universal is removed, but Universal with a capital letter is kept,
    // as is a value such as pressure.
    for (const Case& c : {Case{"universal", false}, Case{"programmableController", false}, Case{"pressure", true},
                          Case{"Universal", true}, Case{"", true}})
    {
        const std::string deviceType = std::string("<fdt:DtmDeviceType classificationId='") + c.classification + "'>" +
                                       version + "</fdt:DtmDeviceType>";
        const std::string expected = c.kept ? deviceType : "<fdt:DtmDeviceType>" + version + "</fdt:DtmDeviceType>";
        EXPECT_EQ(ReducedDeviceType(deviceType), CanonicalOf(kInformationHead + expected + kInformationTail))
            << c.classification;
    }
}

// An icon without a graphic state is preferred, and the first such icon wins. If every icon has a
// state, the first one is kept and only its attribute is removed.
TEST(TagFilter, LeavesExactlyOneDeviceIconWithoutGraphicState)
{
    struct Case
    {
        const char* icons;
        const char* remaining;
    };
    // In the first row b stays although a comes first, because a has a state. In the second both
    // have one, so a stays and loses it. In the third a and b have none and a is first. The last
    // row shows that no icon is invented for a device type without any.
    const Case cases[] = {
        {"<fdt:DeviceIcon deviceGraphicState='device' path='a'/><fdt:DeviceIcon path='b'/>",
         "<fdt:DeviceIcon path='b'/>"},
        {"<fdt:DeviceIcon deviceGraphicState='device' path='a'/><fdt:DeviceIcon deviceGraphicState='oem' path='b'/>",
         "<fdt:DeviceIcon path='a'/>"},
        {"<fdt:DeviceIcon path='a'/><fdt:DeviceIcon path='b'/><fdt:DeviceIcon deviceGraphicState='oem' path='c'/>",
         "<fdt:DeviceIcon path='a'/>"},
        {"", ""},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(ReducedDeviceType(std::string("<fdt:DtmDeviceType>") + c.icons + "</fdt:DtmDeviceType>"),
                  CanonicalOf(kInformationHead + "<fdt:DtmDeviceType>" + c.remaining + "</fdt:DtmDeviceType>" +
                              kInformationTail))
            << c.icons;
    }
}

TEST(TagFilter, TextThatDoesNotParseIsReturnedUnchangedAndLoggedAsError)
{
    // One filter object serves all three operations, so a parse failure in one must not stop the
    // next from reporting its own.
    FakeStatus status;
    CXMLTagFilter_1_2 filter(&status);
    for (void (CXMLTagFilterBase::*operation)(_bstr_t&) :
         {&CXMLTagFilterBase::FilterParameterDocument, &CXMLTagFilterBase::FilterInformationDocument,
          &CXMLTagFilterBase::FilterFunctionsDocument})
    {
        // Opened anew for each operation, so an error logged by an earlier one cannot satisfy the
        // check.
        LogTail log;
        // DtmDevice is never closed, so the text is not well-formed.
        _bstr_t text(u"<FDT><DtmDevice></FDT>");
        (filter.*operation)(text);
        EXPECT_EQ(Utf8(text), "<FDT><DtmDevice></FDT>");
        const std::vector<LogEntry> entries = log.Entries();
        // Looks for one matching entry and tolerates others beside it.
        EXPECT_TRUE(std::any_of(entries.begin(), entries.end(), [](const LogEntry& e) {
            return e.level == 1 && e.source == "PT-101" && e.message == "Invalid XML format";
        })) << log.Text();
    }
}

TEST(TagFilter, MissingRootCostsOnlyErrorEntriesAndTheOtherStepsStillRun)
{
    FakeStatus status;
    CXMLTagFilter_1_2 filter(&status);
    LogTail log;
    // No FDT element: the attribute removal fails and is logged, the rest goes on.
    _bstr_t text(u"<Other xmlns:fdt='x-schema:FDTDataTypesSchema.xml'><fdt:SemanticInformation/></Other>");
    filter.FilterParameterDocument(text);
    EXPECT_EQ(Canonical(text), CanonicalOf("<Other/>"));
    // Exactly one error: the failed attribute removal. The steps that merely find nothing to
    // remove must not add errors of their own.
    EXPECT_EQ(log.Messages(1).size(), 1u) << log.Text();
    EXPECT_EQ(log.EditMessages(),
              std::vector<std::string>{"Removed element \"fdt:SemanticInformation\" from ParameterDocument"});
}

TEST(TagFilter, EditOperationsLogEvenAMissingAttributeAndSurviveBadNodes)
{
    FakeStatus status;
    // Differs from the default tag, which shows that the log source is taken from the status
    // object.
    status.tag = u"PT-102";
    CXMLTagFilter_1_2 filter(&status);
    IXMLDOMDocument2Ptr document = GetXMLLoader()->LoadFromString(u"<a b='1'><c/></a>", false);
    IXMLDOMNodePtr root = document->selectSingleNode(u"/a");
    LogTail log;
    // Nothing in the document matches, yet the call logs the usual removal message at the level
    // passed in.
    filter.RemoveXMLAttribute(root, u"missing", u"Doc", 2);
    filter.RemoveXMLAttribute(nullptr, u"b", u"Doc", 2);
    filter.RemoveXMLElement(document->selectSingleNode(u"/a/@b"), u"Doc", 2); // an attribute has no parent
    filter.ReplaceXMLElement(root->selectSingleNode(u"c"), nullptr, u"Doc", 2);
    const std::vector<LogEntry> entries = log.Entries();
    // Each of the four calls writes one entry, in call order. This is an ASSERT because the checks
    // below index into the list.
    ASSERT_EQ(entries.size(), 4u) << log.Text();
    EXPECT_EQ(entries[0].level, 2);
    EXPECT_EQ(entries[0].source, "PT-102");
    EXPECT_EQ(entries[0].message, "Removed attribute \"missing\" from node \"a\" in Doc");
    // A result of 0 means the position text begins with the method name; what follows it is left
    // open.
    EXPECT_EQ(entries[0].position.find("CXMLTagFilterBase::RemoveXMLAttribute"), 0u);
    // The other three calls passed level 2 as well, but a failed edit is logged at level 1.
    for (std::size_t i = 1; i < entries.size(); ++i)
        EXPECT_EQ(entries[i].level, 1) << entries[i].message;
    // The replacement without a new node must leave the old element in the document.
    EXPECT_EQ(Utf8(document->Getxml()).find("<c/>") != std::string::npos, true);
}
