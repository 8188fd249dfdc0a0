// The FDT 1.2 repair path end to end through the process-wide XML loader:
// an FDT 1.2.1 parameter document, information document and function list
// fail validation against the schema folder of an FDT 1.2 frame, pass once
// the active version extender's tag filter has reduced them, and every
// change is written to the log.
#include "DocumentsTestSupport.h"

#include "Dtm/Documents/FdtVersionExtender_1_2.h"
#include "Dtm/Documents/FdtVersionExtender_1_2_1.h"
#include "Framework/XMLLoaderImpl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

using namespace doctest;

namespace
{
using Filter = void (CXMLTagFilterBase::*)(_bstr_t&);
using Edit = std::pair<int, std::string>; // level, message

// One document kind with the filter that repairs it and the changes that filter must log. Each
// TEST_P below runs once for every entry in Cases().
struct ReductionCase
{
    // Used as the base name of the source file and of its counterpart under reduced/, and as the
    // GoogleTest parameter name, so it may hold only letters, digits and underscores and must be
    // unique.
    const char* name;
    // Pointer to a member of the filter base, so the same case can be run on the filter of either
    // extender.
    Filter filter;
    // Lists each expected log entry as often as it must occur. The order is free, because both
    // sides are sorted before they are compared.
    std::vector<Edit> edits;
};

// What the DTM object does with an outgoing document: validate it against
// the frame's schemas; only when that fails, pass it through the active
// extender's tag filter and validate again (a second failure throws).
_bstr_t HandOut(const _bstr_t& document, CFdtVersionExtenderBase& extender, Filter filter, bool& filtered)
{
    // Set before anything can throw, so the caller gets a defined value on every path.
    filtered = false;
    try
    {
        // A refusal arrives as a CBaseException. Only that type leads on to the filter; an
        // exception of another type leaves HandOut at once.
        GetXMLLoader()->Validate(u"HandOut", document, true);
        return document;
    }
    catch (const CBaseException&)
    {
    }
    // The filters write their result into their argument, so they work on a variable of their own
    // and not on the caller's document.
    _bstr_t reduced = document;
    (extender.GetTagFilter()->*filter)(reduced);
    // Must come before the second validation: if that throws, the flag is the caller's only sign
    // that the filter has run.
    filtered = true;
    GetXMLLoader()->Validate(u"HandOut", reduced, true);
    return reduced;
}

// The count must not be negative, as the cast would turn -1 into a huge size. Repeat(2, e) gives
// {e, e}.
std::vector<Edit> Repeat(int count, const Edit& edit)
{
    return std::vector<Edit>(static_cast<std::size_t>(count), edit);
}

// Concatenates the parts in order, so single edits and Repeat() results can be mixed in one table:
// {a, b} and Repeat(2, c) become a, b, c, c.
std::vector<Edit> Join(std::initializer_list<std::vector<Edit>> parts)
{
    std::vector<Edit> all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Builds the message for an attribute taken from the device type node itself. Such messages end in
// fdt:DtmDeviceType and not in a document name, so the parameter and the information document
// share them.
Edit DeviceTypeAttribute(const char* attribute)
{
    return {3, std::string("Removed attribute \"") + attribute +
                   "\" from node \"fdt:DtmDeviceType\" in fdt:DtmDeviceType"};
}

// Counterpart for child elements of a device type, also at level 3 and without a document name.
Edit DeviceTypeElement(const char* element)
{
    return {3, std::string("Removed element \"") + element + "\" from fdt:DtmDeviceType"};
}

// The table is a local static, built on the first call, so it does not depend on the order in
// which globals of other translation units are initialised.
const std::vector<ReductionCase>& Cases()
{
    // Level and text must both match the log, so changing a level in the filter breaks a case just
    // as a changed message does. The parameter document expects 25 edits, the information document
    // 15 and the function list 15; a change to a source file under reduction/ usually needs a
    // matching change here and under reduced/.
    static const std::vector<ReductionCase> cases{
        {"ParameterDocument", &CXMLTagFilterBase::FilterParameterDocument,
         Join({{{3, "Removed attribute \"fdt:modifiedInDevice\" from node \"FDT\" in ParameterDocument"},
                DeviceTypeAttribute("deviceTypeInformationPath"),
                DeviceTypeAttribute("classificationId"),
                DeviceTypeAttribute("dtmDevTypeID"),
                DeviceTypeAttribute("dtmDevTypeIDVersion"),
                DeviceTypeElement("fdt:PhysicalLayer"),
                DeviceTypeElement("fdt:DeviceIcon"),
                DeviceTypeElement("fdt:DtmDocuments")},
               Repeat(2, DeviceTypeElement("fdt:DeviceBitmap")),
               {DeviceTypeElement("fdt:ClassificationIds"), DeviceTypeElement("fdt:DataSetFormats"),
                DeviceTypeElement("fdt:DeviceTypeVariants")},
               Repeat(2, {3, "Removed element \"fdt:ChannelInformation\" from ParameterDocument"}),
               Repeat(2, {2, "Removed element \"BusInformation\" from ParameterDocument"}),
               {{3, "Removed attribute \"fdt:busCategory\" from node \"BusInformation\" in ParameterDocument"},
                {3, "Removed element \"fdt:BusRedundancy\" from ParameterDocument"},
                {2, "Removed element \"MasterSlaveBus\" from ParameterDocument"},
                {3, "Removed element \"fdt:SemanticInformation\" from ParameterDocument"},
                {3, "Removed element \"fdt:LowerRawValue\" from ParameterDocument"},
                {3, "Removed element \"fdt:UpperRawValue\" from ParameterDocument"}},
               Repeat(2, {3, "Removed element \"fdt:TimeData\" from ParameterDocument"})})},
        {"InformationDocument",
         &CXMLTagFilterBase::FilterInformationDocument,
         {{3, "Removed element \"DtmSchemaPaths\" from InformationDocument"},
          {3, "Removed attribute \"release\" from node \"FDTVersion\" in InformationDocument"},
          {3, "Removed attribute \"build\" from node \"FDTVersion\" in InformationDocument"},
          // first device type
          DeviceTypeAttribute("deviceTypeInformationPath"),
          DeviceTypeAttribute("dtmDevTypeID"),
          DeviceTypeAttribute("dtmDevTypeIDVersion"),
          DeviceTypeElement("fdt:PhysicalLayer"),
          {3, "Removed attribute \"deviceGraphicState\" from node \"fdt:DeviceIcon\" in fdt:DtmDeviceType"},
          DeviceTypeElement("fdt:DeviceIcon"),
          DeviceTypeElement("fdt:DeviceBitmap"),
          // second device type
          DeviceTypeAttribute("deviceTypeInformationPath"),
          DeviceTypeAttribute("classificationId"),
          DeviceTypeAttribute("dtmDevTypeID"),
          DeviceTypeAttribute("dtmDevTypeIDVersion"),
          DeviceTypeElement("fdt:DataSetFormats")}},
        {"FunctionList", &CXMLTagFilterBase::FilterFunctionsDocument,
         Join({{{3, "Removed attribute \"defaultFunctionId\" from node \"FDT\" in FunctionsDocument"},
                {3, "Removed attribute \"moduleId\" from node \"Functions\" in FunctionsDocument"}},
               Repeat(2, {3, "Removed attribute \"moduleId\" from node \"StandardFunctions\" in FunctionsDocument"}),
               Repeat(4, {2, "Removed element \"appId:ApplicationId\" from FunctionsDocument"}),
               {{2, "Replaced element \"StandardFunctions\" with \"Functions\" from FunctionsDocument"}},
               Repeat(
                   2,
                   {2, "Removed attribute \"printableStandardFunction\" from node \"Function\" in FunctionsDocument"}),
               Repeat(
                   2,
                   {2, "Removed attribute \"resizableStandardFunction\" from node \"Function\" in FunctionsDocument"}),
               Repeat(2, {2, "Replaced element \"StandardFunction\" with \"Function\" from FunctionsDocument"})})},
    };
    return cases;
}

// GoogleTest builds a new fixture for each test, so the status object is never shared, while the
// schema selection is process-wide and has to be undone explicitly.
class Reduction : public ::testing::TestWithParam<ReductionCase>
{
protected:
    // Runs after a failed ASSERT as well, so the schema set picked by one test does not stay
    // selected for the next.
    void TearDown() override { UseSchemaSet(""); }

    _bstr_t Original() const
    {
        return ReadText(SourcePath(std::string("tests/data/fdt/reduction/") + GetParam().name + ".xml"));
    }
    _bstr_t Expected() const
    {
        return ReadText(SourcePath(std::string("tests/data/fdt/reduction/reduced/") + GetParam().name + ".xml"));
    }

    // Lives in the fixture and so outlasts the extenders, which are locals of the test bodies and
    // are given its address.
    FakeStatus m_status;
};

// Takes a copy, so the table stays untouched. Pairs sort by level, then by message, and duplicates
// survive, which makes the comparison sensitive to how often an edit occurs.
std::vector<Edit> Sorted(std::vector<Edit> edits)
{
    std::sort(edits.begin(), edits.end());
    return edits;
}
} // namespace

TEST_P(Reduction, Fdt121FrameReceivesTheDocumentUnfiltered)
{
    UseSchemaSet("FDT1.2.1");
    CFdtVersionExtender_1_2_1 extender(&m_status);
    // Starts with the opposite of the expected value, so the check below also proves that HandOut
    // set it.
    bool filtered = true;
    const _bstr_t original = Original();
    const _bstr_t handedOut = HandOut(original, extender, GetParam().filter, filtered);
    EXPECT_FALSE(filtered);
    EXPECT_EQ(Utf8(handedOut), Utf8(original));
}

TEST_P(Reduction, Fdt12FrameReceivesTheReducedDocumentAndEveryChangeIsLogged)
{
    UseSchemaSet("FDT1.2");
    const _bstr_t original = Original();
    // Validates the raw document directly first. Without this check a source file that already met
    // the FDT 1.2 schemas would not be noticed until the filtered flag failed.
    const CBaseException refused = CatchBaseException([&] { GetXMLLoader()->Validate(u"test", original, true); });
    EXPECT_EQ(refused.GetErrorCode(), 526);

    CFdtVersionExtender_1_2 extender(&m_status);
    // Created before HandOut, because the entries to check are written while it runs.
    LogTail log;
    bool filtered = false;
    _bstr_t handedOut;
    // Stops the test if the second validation refuses the reduced text, since handedOut would then
    // hold nothing to compare.
    ASSERT_NO_THROW(handedOut = HandOut(original, extender, GetParam().filter, filtered));
    EXPECT_TRUE(filtered);
    // Filtered text is compared in canonical form, unlike the unfiltered tests, which demand
    // identical text.
    EXPECT_EQ(Canonical(handedOut), Canonical(Expected()));

    std::vector<Edit> logged;
    for (const LogEntry& entry : log.Entries())
    {
        // rfind with position 0 matches only at the start of the message, so this is a prefix
        // test. Other entries written during the run are skipped.
        if (entry.message.rfind("Removed ", 0) != 0 && entry.message.rfind("Replaced ", 0) != 0)
            continue;
        logged.emplace_back(entry.level, entry.message);
        EXPECT_EQ(entry.source, "PT-101") << entry.message;
    }
    // Fails on a missing edit, an extra one or a wrong repeat count, but not on a different order
    // of the filter's steps.
    EXPECT_EQ(Sorted(logged), Sorted(GetParam().edits));
    EXPECT_TRUE(log.Messages(1).empty()) << log.Text();
}

// Checks the expected files themselves: each must pass the FDT 1.2 schemas as it stands, so the
// comparison in the test above has a valid target.
TEST_P(Reduction, ReducedDocumentReachesAnFdt12FrameUnfiltered)
{
    UseSchemaSet("FDT1.2");
    CFdtVersionExtender_1_2 extender(&m_status);
    bool filtered = true;
    const _bstr_t reduced = Expected();
    EXPECT_EQ(Utf8(HandOut(reduced, extender, GetParam().filter, filtered)), Utf8(reduced));
    EXPECT_FALSE(filtered);
}

// The FDT 1.2.1 filter leaves the text as it is, so the second validation refuses the same
// document again. The exception escapes from HandOut after the flag was set, hence filtered is
// true although nothing was handed out.
TEST_P(Reduction, FilterOfTheFdt121ExtenderCannotRepairForAnFdt12Frame)
{
    UseSchemaSet("FDT1.2");
    CFdtVersionExtender_1_2_1 extender(&m_status);
    bool filtered = false;
    const CBaseException failure =
        CatchBaseException([&] { HandOut(Original(), extender, GetParam().filter, filtered); });
    EXPECT_TRUE(filtered);
    EXPECT_EQ(failure.GetErrorCode(), 526);
}

// Four tests times three cases give twelve runs, with names ending in the case name, such as
// /FunctionList.
INSTANTIATE_TEST_SUITE_P(Documents, Reduction, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<ReductionCase>& info) {
                             return std::string(info.param.name);
                         });
