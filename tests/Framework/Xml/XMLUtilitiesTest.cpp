/*
 * Checks the framework's XML helpers on short inline documents and a few fixture files, mostly by
 * changing a parsed tree through CXMLUtilities and reading the result back with selection queries.
 * Expected failures are captured with CatchBaseException and compared by code: 551 for a null or
 * unusable node, 558 for a required selection without a match, 545 for a required attribute that
 * is absent, 526 for text that does not parse. Tests build their own documents, so the edits of
 * one do not reach another. Later cases cover the attribute comparer, the node reader and writer,
 * communication error documents and path joining.
 */
#include "Framework/NamespaceManager.h"
#include "Framework/Paths.h"
#include "Framework/XMLComparer.h"
#include "Framework/XMLLoaderImpl.h"
#include "Framework/XMLNodeListReader.h"
#include "Framework/XMLNodeWriter.h"
#include "Framework/XMLUtilities.h"
#include "XmlTestSupport.h"

#include <gtest/gtest.h>

using namespace xmltest;

namespace
{
// No namespace manager is passed, so later queries on the document resolve prefixes from the
// declarations in its own text.
IXMLDOMDocument2Ptr Load(const char16_t* text)
{
    return GetXMLLoader()->LoadFromString(text, false);
}

// Joins the names of the direct children in document order, so one string comparison checks both
// order and count. Text and comment nodes show up as #text and #comment, and a parent without
// children gives an empty string.
std::string ChildNames(IXMLDOMNodePtr parent)
{
    std::string names;
    for (IXMLDOMNodePtr child = parent->GetfirstChild(); child != nullptr; child = child->GetnextSibling())
        names += (names.empty() ? "" : ",") + Utf8(child->GetnodeName());
    return names;
}
} // namespace

TEST(XMLUtilities, NodeValuesAreReadAndWrittenBySelection)
{
    IXMLDOMDocument2Ptr document = Load(u"<r xmlns:fdt='urn:f'><e fdt:tag='T1' a='1'>text</e></r>");
    EXPECT_EQ(Utf8(CXMLUtilities::GetNodeValue(document, u"//e/@a", true)), "1");
    EXPECT_EQ(Utf8(CXMLUtilities::GetNodeValue(document, u"//e", true)), "text");
    // The last argument says whether a match is required. With false, a selection that finds
    // nothing reads as empty text instead of raising 558.
    EXPECT_EQ(Utf8(CXMLUtilities::GetNodeValue(document, u"//e/@missing", false)), "");
    EXPECT_EQ(_bstr_t(CXMLUtilities::GetNodeValueVariant(document, u"//e/@missing", false)), _bstr_t(u""));
    EXPECT_EQ(_bstr_t(CXMLUtilities::GetNodeValueVariant(document, u"//e/@fdt:tag", true)), _bstr_t(u"T1"));

    // The same query with a required match raises 558 and carries the query text as its
    // description, which tells the caller what was not found.
    CBaseException failure =
        CatchBaseException([&] { CXMLUtilities::GetNodeValue(document, u"//e/@missing", true); });
    EXPECT_EQ(failure.GetErrorCode(), 558);
    EXPECT_EQ(Utf8(failure.GetDescription()), "//e/@missing");
    // A null document is refused with 551 even though no match is required: the flag covers a
    // missing node, not a missing document.
    failure = CatchBaseException([&] { CXMLUtilities::GetNodeValue(nullptr, u"//e", false); });
    EXPECT_EQ(failure.GetErrorCode(), 551);
    // A find result of 0 pins the method name to the start of the position; what follows the
    // bracket is left open.
    EXPECT_EQ(Utf8(failure.GetPosition()).find("CXMLUtilities::GetNodeValue ("), 0u);

    // The number is stored as text, so the long 42 reads back as "42".
    CXMLUtilities::SetNodeValue(document, u"//e/@a", _variant_t(42L));
    // Writing is more lenient than reading: a selection without a match and a null document are
    // both passed over silently, and the missing attribute is not created.
    CXMLUtilities::SetNodeValue(document, u"//e/@missing", _variant_t(u"ignored"));
    CXMLUtilities::SetNodeValue(nullptr, u"//e/@a", _variant_t(u"ignored"));
    EXPECT_EQ(Utf8(CXMLUtilities::GetNodeValue(document, u"//e/@a", true)), "42");
    EXPECT_FALSE(CXMLUtilities::NodeExists(document, u"//e/@missing"));
    EXPECT_FALSE(CXMLUtilities::NodeExists(nullptr, u"//e"));
}

TEST(XMLUtilities, AttributesAreFoundByBaseOrQualifiedNameAndCreatedWhenMissing)
{
    IXMLDOMDocument2Ptr document = Load(u"<r xmlns:fdt='urn:f'><e fdt:tag='T1'/></r>");
    IXMLDOMNodePtr element = document->selectSingleNode(u"//e");
    // An empty query addresses the passed node itself. The attribute is found by its base name
    // here, although the document spells it fdt:tag, and by its qualified name in the next check.
    EXPECT_EQ(Utf8(CXMLUtilities::GetAttributeValue(element, u"", u"tag", true)), "T1");
    EXPECT_EQ(Utf8(CXMLUtilities::GetAttributeValue(document, u"//e", u"fdt:tag", true)), "T1");
    EXPECT_EQ(Utf8(CXMLUtilities::GetAttributeValue(document, u"//e", u"other", false)), "");
    // The two codes tell the failing step apart: 545 when the element exists but lacks the
    // attribute, 558 when the element query itself finds nothing.
    EXPECT_EQ(CatchBaseException([&] { CXMLUtilities::GetAttributeValue(document, u"//e", u"other", true); })
                  .GetErrorCode(),
              545);
    EXPECT_EQ(CatchBaseException([&] { CXMLUtilities::GetAttributeValue(document, u"//x", u"tag", true); })
                  .GetErrorCode(),
              558);
    // With the flag off, a missing element is tolerated just like a missing attribute.
    EXPECT_EQ(Utf8(CXMLUtilities::GetAttributeValue(document, u"//x", u"tag", false)), "");

    // The existing fdt:tag is overwritten, the absent attribute is created on the element, and a
    // query without a match changes nothing.
    CXMLUtilities::SetAttributeValue(document, u"//e", u"fdt:tag", _variant_t(u"T2"));
    CXMLUtilities::SetAttributeValue(element, u"", u"added", _variant_t(u"new"));
    CXMLUtilities::SetAttributeValue(document, u"//x", u"ignored", _variant_t(u"none"));
    EXPECT_EQ(Utf8(CXMLUtilities::GetNodeValue(document, u"//e/@fdt:tag", true)), "T2");
    EXPECT_EQ(Utf8(CXMLUtilities::GetNodeValue(document, u"//e/@added", true)), "new");
    // Unlike SetNodeValue, which ignores a null document, this setter refuses one with 551.
    EXPECT_EQ(CatchBaseException([&] { CXMLUtilities::SetAttributeValue(nullptr, u"", u"a", _variant_t(u"")); })
                  .GetErrorCode(),
              551);

    // A re-read of the written text finds both.
    IXMLDOMDocument2Ptr again = Load(static_cast<const WCHAR*>(document->Getxml()));
    EXPECT_EQ(Utf8(CXMLUtilities::GetNodeValue(again, u"//e/@added", true)), "new");
}

TEST(XMLUtilities, AttributeQueriesResolvePrefixesThroughTheGivenNamespaceManager)
{
    // The document binds urn:f to the prefix a while the queries below use p, so //p:e can reach
    // a:e only through the shared namespace URI.
    IXMLDOMDocument2Ptr document = Load(u"<r xmlns:a='urn:f'><a:e a:tag='T1'/></r>");
    CNamespaceManager namespaces;
    namespaces.AddNamespace(u"p", u"urn:f");
    // Without the manager the prefix p is unknown to the document.
    EXPECT_EQ(Utf8(CXMLUtilities::GetAttributeValue(document, u"//p:e", u"tag", nullptr)), "");
    EXPECT_EQ(Utf8(CXMLUtilities::GetAttributeValue(document, u"//p:e", u"tag", &namespaces)), "T1");
    // The manager also serves the element query of the setter, which then creates the attribute
    // state on a:e.
    CXMLUtilities::SetAttributeValue(document, u"//p:e", u"state", _variant_t(u"set"), &namespaces);
    EXPECT_EQ(Utf8(CXMLUtilities::GetAttributeValue(document, u"//p:e", u"state", &namespaces)), "set");
    // The flag form behaves as the plain one.
    CXMLUtilities::SetAttributeValue(document, u"//a:e", u"state", _variant_t(u"again"), 0);
    EXPECT_EQ(Utf8(CXMLUtilities::GetAttributeValue(document, u"//a:e", u"state", false)), "again");
    EXPECT_EQ(CatchBaseException([&] {
                  CXMLUtilities::SetAttributeValue(nullptr, u"", u"a", _variant_t(u""), &namespaces);
              }).GetErrorCode(),
              551);
}

TEST(XMLUtilities, ChildrenAreInsertedAppendedAndKeptInSchemaOrder)
{
    IXMLDOMDocument2Ptr document = Load(u"<r><p><A/><B/><D/></p><q><A/><B/></q><s/></r>");
    // The list names the siblings that must stay in front of the new child.
    const std::list<_bstr_t> leading{u"A", u"B"};
    // In p the new C has to land between B and D; in q nothing follows the leading names, so it
    // ends up last.
    CXMLUtilities::InsertChildInOrder(document->selectSingleNode(u"//p"), document->createElement(u"C"), leading);
    CXMLUtilities::InsertChildInOrder(document->selectSingleNode(u"//q"), document->createElement(u"C"), leading);
    EXPECT_EQ(ChildNames(document->selectSingleNode(u"//p")), "A,B,C,D");
    EXPECT_EQ(ChildNames(document->selectSingleNode(u"//q")), "A,B,C");

    IXMLDOMNodePtr s = document->selectSingleNode(u"//s");
    CXMLUtilities::AppendChild(s, document->createElement(u"first"), false, true); // no child yet: appended
    CXMLUtilities::AppendChild(s, document->createElement(u"last"), false, false);
    // The final argument asks for the front, so zero goes before first, the child that was there
    // earliest.
    CXMLUtilities::AppendChild(s, document->createElement(u"zero"), false, true);
    EXPECT_EQ(ChildNames(s), "zero,first,last");
    IXMLDOMNodePtr original = document->selectSingleNode(u"//p/A");
    // The third argument requests a clone, which is what lets A appear under s while p keeps its
    // own.
    CXMLUtilities::AppendChildAt(document, u"//s", original, true, false);
    EXPECT_EQ(ChildNames(s), "zero,first,last,A");
    EXPECT_EQ(ChildNames(document->selectSingleNode(u"//p")), "A,B,C,D"); // the clone moved, not the original
    // A parent that cannot be found, or is null, surfaces as _com_error and not as CBaseException,
    // so callers need a different handler here than for the other helpers.
    EXPECT_THROW(CXMLUtilities::AppendChildAt(document, u"//none", original, true, false), _com_error);
    EXPECT_THROW(CXMLUtilities::AppendChild(nullptr, original, false, false), _com_error);
}

TEST(XMLUtilities, RemovalAndReplacementRefuseMisuseWith551)
{
    IXMLDOMDocument2Ptr document = Load(u"<r><a x='1'/><b/></r>");
    IXMLDOMNodePtr a = document->selectSingleNode(u"//a");
    CXMLUtilities::RemoveXMLAttribute(a, u"x");
    EXPECT_FALSE(CXMLUtilities::NodeExists(document, u"//a/@x"));
    // The replacement takes over the position of the old element, which gives c,b and not b,c.
    CXMLUtilities::ReplaceXMLElement(a, document->createElement(u"c"));
    EXPECT_EQ(ChildNames(document->GetdocumentElement()), "c,b");
    CXMLUtilities::RemoveXMLElement(document->selectSingleNode(u"//b"));
    EXPECT_EQ(ChildNames(document->GetdocumentElement()), "c");

    // Two unusable nodes for the table below: an element without a parent, which cannot be removed
    // or replaced, and a text node, which cannot carry attributes.
    IXMLDOMNodePtr detached = document->createElement(u"d");
    IXMLDOMNodePtr text = document->createTextNode(u"t");
    // The lambdas capture by reference and run in the loop below, while the nodes they use are
    // still in scope.
    const std::function<void()> misuses[] = {
        [&] { CXMLUtilities::RemoveXMLAttribute(nullptr, u"x"); },
        [&] { CXMLUtilities::RemoveXMLAttribute(text, u"x"); },
        [&] { CXMLUtilities::RemoveXMLElement(nullptr); },
        [&] { CXMLUtilities::RemoveXMLElement(detached); },
        [&] { CXMLUtilities::ReplaceXMLElement(nullptr, detached); },
        [&] { CXMLUtilities::ReplaceXMLElement(detached, nullptr); },
        [&] { CXMLUtilities::ReplaceXMLElement(detached, document->createElement(u"e")); },
        [&] { CXMLUtilities::CloneNode(nullptr, u""); },
    };
    for (const auto& misuse : misuses)
    {
        const CBaseException failure = CatchBaseException(misuse);
        EXPECT_EQ(failure.GetErrorCode(), 551);
        EXPECT_EQ(Utf8(failure.GetDescription()), "");
    }
}

TEST(XMLUtilities, CloneNodeRebuildsElementsAndKeepsTextAndComments)
{
    IXMLDOMDocument2Ptr document = Load(u"<r xmlns='urn:d' xmlns:f='urn:f'><src a='1' f:b='2'>"
                                        u"<child c='3'><leaf/></child>text<!--note--></src></r>");
    // The unprefixed query finds src although it lives in the default namespace urn:d.
    IXMLDOMNodePtr source = document->selectSingleNode(u"//src");
    IXMLDOMNodePtr copy = CXMLUtilities::CloneNode(source, u"renamed");
    EXPECT_EQ(Utf8(copy->GetnodeName()), "renamed");
    EXPECT_EQ(Utf8(copy->GetnamespaceURI()), "urn:d");
    // The clone comes back without a parent. It has to be attached before the document-wide
    // queries below can reach it.
    EXPECT_EQ(copy->GetparentNode(), nullptr);
    document->GetdocumentElement()->appendChild(copy);
    EXPECT_EQ(Utf8(CXMLUtilities::GetNodeValue(document, u"//renamed/@a", true)), "1");
    EXPECT_EQ(Utf8(CXMLUtilities::GetNodeValue(document, u"//renamed/@f:b", true)), "2");
    EXPECT_EQ(Utf8(CXMLUtilities::GetNodeValue(document, u"//renamed/child/@c", true)), "3");
    EXPECT_TRUE(CXMLUtilities::NodeExists(document, u"//renamed/child/leaf"));
    // Child order survives the rebuild, with the text and the comment kept as nodes of their own.
    EXPECT_EQ(ChildNames(copy), "child,#text,#comment");
    // The combined text leaves the comment out.
    EXPECT_EQ(Utf8(copy->Gettext()), "text");
    // An empty name keeps the name of the source.
    EXPECT_EQ(Utf8(CXMLUtilities::CloneNode(source, u"")->GetnodeName()), "src");
    // The clone is equal to its source by the comparer's rules, apart from the name.
    EXPECT_TRUE(CXMLComparer().Compare(CXMLUtilities::CloneNode(source, u""), source));
}

// Equality here rests on attributes and on where their elements sit, not on the complete content
// of the documents.
TEST(XMLComparer, ComparesAttributesWhateverTheOrder)
{
    struct Case
    {
        const char16_t* a;
        const char16_t* b;
        bool equal;
    };
    // The equal rows show what is ignored: the order of siblings and attributes, namespace
    // declarations, element text, and an element without attributes. The unequal rows show what
    // counts: a value, an extra attribute, the element name, a repeated element and the parent it
    // sits under.
    const Case cases[] = {
        {u"<r><x a='1' b='2'/><y c='3'/></r>", u"<r><y c='3'/><x b='2' a='1'/></r>", true},
        {u"<r xmlns:p='urn:p'><x a='1'/></r>", u"<r><x a='1'/></r>", true},
        {u"<r><x a='1'>one</x></r>", u"<r><x a='1'>two</x></r>", true},
        {u"<r><x a='1'/><plain/></r>", u"<r><x a='1'/></r>", true},
        {u"<r><x a='1'/></r>", u"<r><x a='2'/></r>", false},
        {u"<r><x a='1'/></r>", u"<r><x a='1' b='2'/></r>", false},
        {u"<r><x a='1'/></r>", u"<r><y a='1'/></r>", false},
        {u"<r><x a='1'/></r>", u"<r><x a='1'/><x a='1'/></r>", false},
        {u"<r><p><x a='1'/></p></r>", u"<r><x a='1'/></r>", false},
    };
    for (const Case& c : cases)
    {
        // A fresh comparer for each row keeps one comparison from influencing the next.
        CXMLComparer comparer;
        EXPECT_EQ(comparer.Compare(Load(c.a), Load(c.b)), c.equal) << Utf8(c.a) << " vs " << Utf8(c.b);
    }
}

TEST(XMLNodeListReaderAndWriter, WalkSelectedNodesAndBuildNestedElements)
{
    CXMLNodeListReader reader;
    reader.Load(_bstr_t(ReadFile(SourcePath("tests/data/fdt/Topology.xml")).c_str()), u"//DtmSystemTag/@systemTag",
                false);
    std::vector<std::string> tags;
    // The reader starts in front of the first node, so MoveNext has to succeed before GetValue is
    // called.
    while (reader.MoveNext())
        tags.push_back(Utf8(_bstr_t(reader.GetValue())));
    // Stops the test here on a wrong count, since the next check indexes the third entry.
    ASSERT_EQ(tags.size(), 3u);
    EXPECT_EQ(tags[2], "{6F3A1C20-0001-4C1D-9B7A-000000000003}");
    // Reset goes back in front of the first node, so another MoveNext is needed to read the first
    // tag again.
    reader.Reset();
    ASSERT_TRUE(reader.MoveNext());
    EXPECT_EQ(Utf8(_bstr_t(reader.GetValue())), tags[0]);
    EXPECT_EQ(CatchBaseException([&] { reader.Load(u"<broken", u"//x", false); }).GetErrorCode(), 526);

    IXMLDOMDocument2Ptr document = Load(u"<?xml version='1.0'?><root/>");
    // The writer keeps a current element, starting at the root. Adding an element makes it
    // current, SetAttribute applies to it, and EndElement returns to its parent.
    CXMLNodeWriter writer(document, document->GetdocumentElement());
    writer.AddElement(u"Outer");
    writer.SetAttribute(u"id", _variant_t(1L));
    writer.AddElementNS(u"p:Inner", u"urn:inner");
    writer.SetAttribute(u"name", _variant_t(u"in"));
    // Closes p:Inner, so that Second becomes its sibling inside Outer and not its child.
    writer.EndElement();
    writer.AddElement(u"Second");
    writer.EndElement();
    // Closes Outer, which puts Sibling directly under the root. Sibling itself is left open, and
    // the document still serializes completely.
    writer.EndElement();
    writer.AddElement(u"Sibling");
    // Parsing the written text again shows that the declaration of prefix p was serialized with
    // the element; the query for p:Inner depends on it.
    IXMLDOMDocument2Ptr again = Load(static_cast<const WCHAR*>(document->Getxml()));
    EXPECT_EQ(ChildNames(again->GetdocumentElement()), "Outer,Sibling");
    EXPECT_EQ(ChildNames(again->selectSingleNode(u"//Outer")), "p:Inner,Second");
    EXPECT_EQ(Utf8(again->selectSingleNode(u"//p:Inner")->GetnamespaceURI()), "urn:inner");
    EXPECT_EQ(Utf8(CXMLUtilities::GetNodeValue(again, u"//Outer/@id", true)), "1");
}

TEST(CommunicationErrorDocument, CarriesTheErrorTextTagAndOptionalAttributes)
{
    // Code 7 is written as the word timeout. The empty third argument leaves the errorCode
    // attribute out altogether.
    const _bstr_t xml = CreateCommunicationErrorDocument(static_cast<ECommunicationError>(7), u"PT-101", u"",
                                                         u"No answer");
    IXMLDOMDocument2Ptr document = GetXMLLoader()->LoadFromString(xml, false, GetFdtCommonNamespaceManager());
    IXMLDOMNodePtr error = document->selectSingleNode(u"//fdt:CommunicationError");
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(Utf8(CXMLUtilities::GetAttributeValue(error, u"", u"communicationError", true)), "timeout");
    EXPECT_EQ(Utf8(CXMLUtilities::GetAttributeValue(error, u"", u"tag", true)), "PT-101");
    EXPECT_FALSE(CXMLUtilities::NodeExists(error, u"./@errorCode"));
    EXPECT_EQ(Utf8(CXMLUtilities::GetAttributeValue(error, u"", u"descriptor", true)), "No answer");
    EXPECT_TRUE(IsCommunicationError(xml));

    // Code 0 has no word, yet the attribute is still written: the required read below succeeds
    // with an empty value. An empty descriptor, in contrast, is omitted.
    const _bstr_t unknown = CreateCommunicationErrorDocument(static_cast<ECommunicationError>(0), u"T", u"17", u"");
    EXPECT_EQ(Utf8(CXMLUtilities::GetNodeValue(Load(unknown), u"//@communicationError", true)), "");
    EXPECT_EQ(Utf8(CXMLUtilities::GetNodeValue(Load(unknown), u"//@errorCode", true)), "17");
    EXPECT_FALSE(CXMLUtilities::NodeExists(Load(unknown), u"//@descriptor"));

    EXPECT_TRUE(IsCommunicationError(_bstr_t(ReadFile(SourcePath("tests/data/fdt/CommunicationError.xml")).c_str())));
    EXPECT_FALSE(IsCommunicationError(_bstr_t(ReadFile(SourcePath("tests/data/fdt/HartDataExchangeResponse.xml")).c_str())));
    // Text that does not parse raises 526 instead of answering false.
    EXPECT_EQ(CatchBaseException([] { IsCommunicationError(u"<FDT>"); }).GetErrorCode(), 526);
}

TEST(Paths, CombineAndMapToTheFileSystem)
{
    // An empty folder stands for the current one, while an empty URL base contributes just the
    // slash.
    EXPECT_EQ(Utf8(CombinePath(u"", u"X")), ".\\X");
    // A separator already at the end is not doubled, so both spellings of the folder give the same
    // path.
    EXPECT_EQ(Utf8(CombinePath(u"C:\\dtm\\", u"X")), "C:\\dtm\\X");
    EXPECT_EQ(Utf8(CombinePath(u"C:\\dtm", u"X")), "C:\\dtm\\X");
    EXPECT_EQ(Utf8(CombineUrl(u"", u"a.xml")), "/a.xml");
    EXPECT_EQ(Utf8(CombineUrl(u"http://h/", u"a.xml")), "http://h/a.xml");
    EXPECT_EQ(Utf8(CombineUrl(u"http://h", u"a.xml")), "http://h/a.xml");
    EXPECT_EQ(ToFileSystemPath(u".\\NLS\\Language.xml"), "./NLS/Language.xml");

    TempFolder folder;
    WriteFile(folder.File("f.txt"), "x");
    // Joins the host's own path to a backslash form, so the file is found only if FileExists maps
    // the separators first.
    const _bstr_t windowsForm = _bstr_t(folder.Path().string().c_str()) + _bstr_t(u"\\f.txt");
    EXPECT_TRUE(FileExists(windowsForm));
    // A folder counts as existing too, not just a regular file.
    EXPECT_TRUE(FileExists(_bstr_t(folder.Path().string().c_str())));
    EXPECT_FALSE(FileExists(_bstr_t(folder.File("none").c_str())));
    EXPECT_FALSE(FileExists(u""));
}
