/*
 * Builds FDT documentation documents through CDocumentation and compares the XML it returns with
 * expected text, both passed through Canonical first. Most tests use a fixture object that is
 * already initialized with short header values; two create their own, to compare with a golden
 * file and to see what happens before Initialize. The calls depend on earlier ones: a variable
 * goes into the list opened last, and units and ranges go to the variable added last. Where that
 * list or variable does not exist, the tests expect error 528.
 */
#include "DocumentsTestSupport.h"

#include "Dtm/Documents/Documentation.h"
#include "Framework/XMLLoaderImpl.h"

#include <gtest/gtest.h>

using namespace doctest;

namespace
{
// The values t, n, v, 1 and d are those that SetUp passes to Initialize, so the two must change
// together. FDT stays open here because Expected appends the root list and the closing tag.
const std::string kHead =
    "<FDT xmlns='x-schema:DTMDocumentationSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml' "
    "xmlns:dtmInfo='x-schema:DTMInformationSchema.xml' title='t'>"
    "<fdt:VersionInformation name='n' vendor='v' version='1' date='d'/>";

std::string Expected(const std::string& rootList)
{
    // Runs the same Canonical as Actual, so a comparison sees differences of content and not of
    // spelling.
    return Canonical(_bstr_t((kHead + rootList + "</FDT>").c_str()));
}

std::string UnitOf(const char* unit)
{
    // A unit is an enumerator with one entry: index 1, and the unit text as its name.
    return std::string("<fdt:Unit><fdt:EnumeratorVariable><fdt:Variable><fdt:EnumeratorEntry index='1' name='") + unit +
           "'/></fdt:Variable></fdt:EnumeratorVariable></fdt:Unit>";
}

std::string RangeOf(const char* lower, const char* upper)
{
    // The bounds go into the markup as they are, so callers pass only text that needs no escaping.
    return std::string("<fdt:Ranges><fdt:Range><fdt:LowerRange><fdt:NumberData number='") + lower +
           "'/></fdt:LowerRange><fdt:UpperRange><fdt:NumberData number='" + upper +
           "'/></fdt:UpperRange></fdt:Range></fdt:Ranges>";
}

class DocumentationTest : public ::testing::Test
{
protected:
    // The last argument becomes the name of the root variable list; empty here, it shows up as
    // fdt:name='' in the expected texts.
    void SetUp() override { m_documentation.Initialize(u"t", u"n", u"v", u"1", u"d", u""); }
    std::string Actual() { return Canonical(m_documentation.GetXML()); }

    CDocumentation m_documentation;
};
} // namespace

TEST(Documentation, BuildsTheGoldenDocumentWithNestedListsUnitsAndRanges)
{
    UseSchemaSet("FDT1.2.1");
    CDocumentation documentation;
    documentation.Initialize(u"Online UI", u"KR70", u"Tarvonix", u"1.0.0", u"2008-04-03", u"");
    documentation.AddDocumentVariable(u"Tag", u"PT-101");
    documentation.PushVariableList(u"Process variables");
    documentation.AddDocumentVariable(u"Pressure", u"12.5", u"ok");
    documentation.AddRange(u"0", u"100");
    documentation.AddUnit(u"bar");
    documentation.PopVariableList();

    const _bstr_t xml = documentation.GetXML();
    EXPECT_EQ(Canonical(xml), Canonical(ReadText(SourcePath("tests/data/fdt/Documentation.xml"))));
    EXPECT_NO_THROW(GetXMLLoader()->Validate(u"documentation", xml, true));
    // Undoes the selection made at the start, so that later tests do not run with the FDT 1.2.1
    // schemas.
    UseSchemaSet("");
}

TEST_F(DocumentationTest, VariableWithoutStatusFlagAndUnitsAndRangesInTheirOrder)
{
    m_documentation.AddDocumentVariable(u"A", u"1");
    m_documentation.AddRange(u"0", u"1");
    m_documentation.AddRange(u"2", u"3");
    // An empty unit leaves no element, and neither does the range below with both bounds empty.
    // One bound is enough, though: 5 with an empty upper bound is written for variable B.
    m_documentation.AddUnit(u"");
    m_documentation.AddRange(u"", u"");
    m_documentation.AddUnit(u"bar");
    // An empty status that is passed explicitly gives statusFlag='', while variable A, added
    // without the argument, has no such attribute.
    m_documentation.AddDocumentVariable(u"B", u"2", u"");
    m_documentation.AddRange(u"5", u"");
    // Each range goes in front of the earlier ones, so 0 to 1 followed by 2 to 3 comes out as 2 to
    // 3, 0 to 1. The unit stands before both although it was added after them.
    EXPECT_EQ(Actual(), Expected("<DocumentVariables fdt:name=''>"
                                 "<DocumentVariable fdt:name='A' fdt:display='1'>" +
                                 UnitOf("bar") + RangeOf("2", "3") + RangeOf("0", "1") +
                                 "</DocumentVariable>"
                                 "<DocumentVariable fdt:name='B' fdt:display='2' fdt:statusFlag=''>" +
                                 RangeOf("5", "") + "</DocumentVariable></DocumentVariables>"));
}

TEST_F(DocumentationTest, ListsNestBeforeVariablesAndPoppingTheRootKeepsIt)
{
    m_documentation.AddDocumentVariable(u"root variable", u"r");
    m_documentation.PushVariableList(u"L1");
    m_documentation.PushVariableList(u"L2");
    m_documentation.PopVariableList();
    m_documentation.PopVariableList();
    // Two lists were opened and two are closed by now, so this third call meets the root list. It
    // must stay current, or the next variable would have no list to go to.
    m_documentation.PopVariableList();
    m_documentation.AddDocumentVariable(u"again root", u"a");
    m_documentation.PushVariableList(u"L3");
    // Lists precede variables whatever the order of the calls: L3 was added last but stands before
    // "root variable", which was added first.
    EXPECT_EQ(Actual(),
              Expected("<DocumentVariables fdt:name=''>"
                       "<DocumentVariables fdt:name='L1'><DocumentVariables fdt:name='L2'/></DocumentVariables>"
                       "<DocumentVariables fdt:name='L3'/>"
                       "<DocumentVariable fdt:name='root variable' fdt:display='r'/>"
                       "<DocumentVariable fdt:name='again root' fdt:display='a'/>"
                       "</DocumentVariables>"));
}

TEST_F(DocumentationTest, UnitOrRangeWithoutCurrentVariableIsRefused)
{
    m_documentation.PushVariableList(u"L");
    EXPECT_EQ(CatchBaseException([&] { m_documentation.AddUnit(u"bar"); }).GetErrorCode(), 528);
    EXPECT_EQ(CatchBaseException([&] { m_documentation.AddRange(u"0", u"1"); }).GetErrorCode(), 528);
    m_documentation.AddDocumentVariable(u"v", u"1");
    m_documentation.PopVariableList();
    // Closing the list also drops the current variable, so v can no longer be given a unit,
    // although a unit would have been accepted before the pop.
    EXPECT_EQ(CatchBaseException([&] { m_documentation.AddUnit(u"bar"); }).GetErrorCode(), 528);
}

TEST(Documentation, NothingBeforeInitialize)
{
    CDocumentation documentation;
    EXPECT_EQ(Utf8(documentation.GetXML()), "");
    EXPECT_EQ(CatchBaseException([&] { documentation.PushVariableList(u"L"); }).GetErrorCode(), 528);
    EXPECT_EQ(CatchBaseException([&] { documentation.AddDocumentVariable(u"v", u"1"); }).GetErrorCode(), 528);
    // Closing a list is harmless even without a document, unlike opening one or adding a variable.
    documentation.PopVariableList();
}

TEST_F(DocumentationTest, TextsAreSetAsValuesNotAsMarkup)
{
    const _bstr_t odd(u"a'b\"c<d>&e{KEY}");
    // The fixture has already initialized the object; this call replaces its header values, as the
    // title and name queries show.
    m_documentation.Initialize(odd, odd, u"v", u"1", u"d", odd);
    m_documentation.AddDocumentVariable(odd, odd, odd);
    m_documentation.AddUnit(odd);
    m_documentation.AddRange(odd, odd);
    IXMLDOMDocument2Ptr document = GetXMLLoader()->LoadFromString(m_documentation.GetXML(), false);
    for (const char16_t* query :
         {u"/FDT/@title", u"/FDT/fdt:VersionInformation/@name", u"/FDT/DocumentVariables/@fdt:name",
          u"//DocumentVariable/@fdt:display", u"//DocumentVariable/@fdt:statusFlag", u"//fdt:EnumeratorEntry/@name",
          u"//fdt:UpperRange/fdt:NumberData/@number"})
    {
        IXMLDOMNodePtr node = document->selectSingleNode(query);
        // Stops here when the path selects nothing, since the next line uses the node; the query
        // in the message tells which path failed.
        ASSERT_TRUE(node != nullptr) << Utf8(_bstr_t(query));
        EXPECT_EQ(Utf8(node->Gettext()), Utf8(odd)) << Utf8(_bstr_t(query));
    }
}
