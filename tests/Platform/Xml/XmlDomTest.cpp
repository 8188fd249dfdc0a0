// The DOM: building and changing documents, names and namespaces, values,
// serialisation, node identity and the lifetime of nodes beyond their document.
#include "XmlTestSupport.h"

#include "Platform/XmlAttributes.h"

#include <vector>

namespace
{
using xmltest::Load;
using xmltest::NewDocument;
using xmltest::Signature;
using xmltest::Signatures;
using xmltest::Utf8;

// These tests pin down what callers of the DOM layer may rely on. Most load a small literal or
// build a tree, change it through the interfaces, and compare the result as serialised text or as
// short signatures of the selected nodes. Where namespaces or escaping matter, the text is parsed
// again, so that the check covers what another reader would get and not just the state in memory.
// The last part compares a bulk attribute reader with the attribute map, which serves as its
// reference. Each test creates its own documents, so their order does not matter.
const char* const kFdtNs = "x-schema:FDTDataTypesSchema.xml";
const char* const kParamNs = "x-schema:DTMParameterSchema.xml";

// The root declares both namespaces, and nothing below it repeats them. The line breaks and tabs
// are deliberate: the whitespace test relies on them.
const char* const kTemplate = "<?xml version='1.0'?>\n"
                              "<FDT xmlns='x-schema:DTMParameterSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml'>\n"
                              "\t<DtmDevice fdt:tag='a'>\n\t\t<BusInformation/>\n\t</DtmDevice>\n</FDT>";

// Parses the serialised text again: what readers of `xml` see.
IXMLDOMDocument2Ptr Reparse(IXMLDOMNode* node) { return Load(Utf8(node->Getxml())); }

TEST(XmlDomBuild, AppendingToAnEmptyDocumentMakesTheDocumentElement)
{
    IXMLDOMDocument2Ptr doc = NewDocument();
    // An absent node comes back as an empty pointer, which tests as false, and not as an error.
    EXPECT_FALSE(doc->GetdocumentElement());
    IXMLDOMElementPtr root = doc->createElement("ListOfControls");
    doc->appendChild(root);
    for (const char* tag : {"1", "2"})
    {
        IXMLDOMElementPtr control = doc->createElement("Control");
        control->setAttribute("tag", tag);
        root->appendChild(control);
    }
    // Compares object identity: the document hands back the very element that was appended.
    EXPECT_EQ(doc->GetdocumentElement(), IXMLDOMElementPtr(root));
    EXPECT_EQ(Signatures(doc->selectNodes("/ListOfControls/Control")), "Control(1) Control(2)");
    // No declaration unless the source had one.
    EXPECT_EQ(Utf8(doc->Getxml()), "<ListOfControls><Control tag=\"1\"/><Control tag=\"2\"/></ListOfControls>\r\n");
    // A second top-level element is refused.
    EXPECT_THROW(doc->appendChild(doc->createElement("Other")), _com_error);
}

TEST(XmlDomBuild, ElementsCreatedByPrefixedNameTakeTheNamespaceOfTheirNewScope)
{
    IXMLDOMDocument2Ptr doc = Load(kTemplate);
    IXMLDOMElementPtr reference = doc->createElement("fdt:ChannelReference");
    EXPECT_EQ(Utf8(reference->GetnodeName()), "fdt:ChannelReference");
    // The element is in no tree yet, so no declaration is in scope for its prefix. The name keeps
    // fdt: but the namespace stays empty.
    EXPECT_EQ(Utf8(reference->GetnamespaceURI()), "");
    reference->setAttribute("idref", "PV_Id");
    // Insertion is the step that resolves the prefix, against the declaration on the root. The
    // checks below use the same pointer as before.
    doc->selectSingleNode("//DtmDevice")->appendChild(reference);
    EXPECT_EQ(Utf8(reference->GetnamespaceURI()), kFdtNs);
    EXPECT_EQ(Utf8(reference->Getprefix()), "fdt");
    EXPECT_EQ(Utf8(reference->GetbaseName()), "ChannelReference");
    // Written with the prefix the root declares, and found again by prefix and by URI.
    const std::string text = Utf8(doc->Getxml());
    // The exact match also shows that no second xmlns:fdt is written on the element.
    EXPECT_NE(text.find("<fdt:ChannelReference idref=\"PV_Id\"/>"), std::string::npos) << text;
    IXMLDOMDocument2Ptr again = Load(text);
    EXPECT_TRUE(again->selectSingleNode("//DtmDevice/fdt:ChannelReference[@idref='PV_Id']"));
    // Binding another prefix to the same URI shows that the element really is in the namespace and
    // does not merely carry a matching name.
    again->setProperty("SelectionNamespaces", "xmlns:f='x-schema:FDTDataTypesSchema.xml'");
    EXPECT_TRUE(again->selectSingleNode("//f:ChannelReference"));
}

TEST(XmlDomBuild, ElementsCreatedInANamespaceSerialiseWithoutRedundantDeclarations)
{
    IXMLDOMDocument2Ptr doc = Load(kTemplate);
    // Read from the root, this is the default namespace, so ExportedVariables needs no prefix when
    // it is written below it.
    const _bstr_t rootNs = doc->GetdocumentElement()->GetnamespaceURI();
    IXMLDOMNodePtr exported = doc->createNode(NODE_ELEMENT, "ExportedVariables", rootNs);
    IXMLDOMNodePtr variables = doc->createNode(NODE_ELEMENT, "fdt:DtmVariables", kFdtNs);
    // The two are joined before either is in the document, so at this moment no ancestor declares
    // fdt. The later insertion must still end without extra declarations.
    exported->appendChild(variables);
    doc->selectSingleNode("/FDT/DtmDevice")->appendChild(exported);
    EXPECT_EQ(Signature(doc->selectSingleNode("//ExportedVariables/fdt:DtmVariables")), "fdt:DtmVariables");
    const std::string text = Utf8(doc->Getxml());
    EXPECT_NE(text.find("<ExportedVariables><fdt:DtmVariables/></ExportedVariables>"), std::string::npos) << text;
    // Alone, a node carries the declarations it needs.
    IXMLDOMDocument2Ptr alone = Reparse(variables);
    // The declaration of fdt sits on the root, outside the serialised subtree, so the text of the
    // node alone has to repeat it to parse back into the same namespace.
    EXPECT_EQ(Utf8(alone->GetdocumentElement()->GetnamespaceURI()), kFdtNs);
    // An element without namespace below a default namespace stays without one.
    IXMLDOMNodePtr plain = doc->createElement("Plain");
    exported->appendChild(plain);
    IXMLDOMDocument2Ptr reparsed = Reparse(doc);
    // Plain is the last child. Its text must undo the default namespace (xmlns=""), or the parser
    // would put it into that of ExportedVariables.
    EXPECT_EQ(Utf8(reparsed->selectSingleNode("//ExportedVariables")->GetlastChild()->GetnamespaceURI()), "");
}

TEST(XmlDomAttributes, SetAttributeKeepsPositionsAndAppendsNewOnes)
{
    IXMLDOMDocument2Ptr doc = Load("<Control tag='7' enabled='1'/>");
    IXMLDOMElementPtr control = doc->GetdocumentElement();
    control->setAttribute("editFormat", "%d");
    // A number is stored as its text: 8L becomes "8". The attribute keeps its first place, while
    // the new editFormat goes to the end.
    control->setAttribute("tag", 8L);
    control->setAttribute("enabled", "0");
    EXPECT_EQ(Utf8(control->Getxml()), "<Control tag=\"8\" enabled=\"0\" editFormat=\"%d\"/>");
    EXPECT_EQ(Utf8(_bstr_t(control->getAttribute("tag"))), "8");
    // A missing attribute reads as null, which has no text.
    const _variant_t missing = control->getAttribute("nothing");
    EXPECT_EQ(missing.vt, VT_NULL);
    // Callers that convert the result straight to a string therefore get an exception for a
    // missing attribute and must check for VT_NULL first.
    EXPECT_THROW(_bstr_t{missing}, _com_error);
    control->removeAttribute("enabled");
    // Removing an attribute that is not there is accepted and changes nothing.
    control->removeAttribute("nothing");
    EXPECT_EQ(Utf8(control->Getxml()), "<Control tag=\"8\" editFormat=\"%d\"/>");
}

TEST(XmlDomAttributes, PrefixedAttributesBindToTheDeclaredNamespace)
{
    IXMLDOMDocument2Ptr doc = Load(kTemplate);
    IXMLDOMElementPtr device = doc->selectSingleNode("//DtmDevice");
    // The element is already in the tree, so the prefix is resolved at once from the root's
    // declaration.
    device->setAttribute("fdt:systemTag", "sys");
    IXMLDOMAttributePtr attribute = device->getAttributeNode("fdt:systemTag");
    EXPECT_EQ(Utf8(attribute->GetnamespaceURI()), kFdtNs);
    EXPECT_EQ(Utf8(attribute->GetbaseName()), "systemTag");
    EXPECT_EQ(Signature(doc->selectSingleNode("//@fdt:systemTag")), "@fdt:systemTag=sys");
    // Through createAttribute and the attribute map.
    IXMLDOMAttributePtr created = doc->createAttribute("fdt:modifiedInDevice");
    // The value is set while the attribute belongs to no element; setNamedItem then attaches this
    // same object, which is why created shows the namespace afterwards.
    created->PutnodeValue("1");
    device->Getattributes()->setNamedItem(created);
    EXPECT_EQ(Utf8(created->GetnamespaceURI()), kFdtNs);
    // An attribute created in a namespace declares it where it is set.
    IXMLDOMNodePtr foreign = doc->createNode(NODE_ATTRIBUTE, "ops:operationPhase", "x-schema:FDTOperationPhaseSchema.xml");
    foreign->Puttext("engineering");
    device->Getattributes()->setNamedItem(foreign);
    IXMLDOMDocument2Ptr reparsed = Reparse(doc);
    reparsed->setProperty("SelectionNamespaces", "xmlns:o='x-schema:FDTOperationPhaseSchema.xml'");
    // Found through the URI under the prefix o, yet the signature still shows ops, the prefix it
    // was created with.
    EXPECT_EQ(Signature(reparsed->selectSingleNode("//@o:operationPhase")), "@ops:operationPhase=engineering");
}

TEST(XmlDomAttributes, TheAttributeMapListsDeclarationsFirstAndChangesLive)
{
    IXMLDOMDocument2Ptr doc = Load("<r xmlns='urn:d' xmlns:p='urn:p' a='1' p:b='2'/>");
    IXMLDOMNamedNodeMapPtr map = doc->GetdocumentElement()->Getattributes();
    // Two declarations and two ordinary attributes: declarations count as items of the map.
    ASSERT_EQ(map->Getlength(), 4);
    std::string names;
    // nextNode gives null after the last item, which ends the loop.
    for (IXMLDOMNodePtr item = map->nextNode(); item; item = map->nextNode())
        names += Utf8(item->GetnodeName()) + "=" + Utf8(item->Gettext()) + " ";
    EXPECT_EQ(names, "xmlns=urn:d xmlns:p=urn:p a=1 p:b=2 ");
    EXPECT_EQ(Utf8(map->getNamedItem("p:b")->GetbaseName()), "b");
    // The map looks up the full name as written, so the local part alone does not find p:b.
    EXPECT_FALSE(map->getNamedItem("b"));
    IXMLDOMNodePtr removed = map->removeNamedItem("a");
    EXPECT_EQ(Signature(removed), "@a=1");
    EXPECT_EQ(map->Getlength(), 3);
    // A second removal gives null and does not throw.
    EXPECT_FALSE(map->removeNamedItem("a"));
    // The removed attribute can be set again.
    map->setNamedItem(removed);
    // Setting the attribute again appends it, so a now follows p:b and does not return to its old
    // place.
    EXPECT_EQ(Utf8(doc->GetdocumentElement()->Getxml()), "<r xmlns=\"urn:d\" xmlns:p=\"urn:p\" p:b=\"2\" a=\"1\"/>");
}

// Rebuilding an element attribute by attribute (as the libraries' element
// copy does) carries its namespace declarations along.
TEST(XmlDomAttributes, CopyingAttributesByNameCarriesNamespaceDeclarations)
{
    IXMLDOMDocument2Ptr source = Load("<fdt:Item xmlns:fdt='x-schema:FDTDataTypesSchema.xml' fdt:tag='t' plain='p'/>");
    IXMLDOMElementPtr original = source->GetdocumentElement();
    IXMLDOMDocument2Ptr target = NewDocument();
    // The copy is created without a prefix but in the namespace of the original, and stays outside
    // the target document until all attributes are set.
    IXMLDOMNodePtr copy = target->createNode(NODE_ELEMENT, "Functions", original->GetnamespaceURI());
    IXMLDOMNamedNodeMapPtr attributes = original->Getattributes();
    // Nothing above the copy declares fdt, so the declaration must come from the map itself.
    // Declarations are listed first, so xmlns:fdt is in place before fdt:tag is set.
    for (LONG i = 0; i < attributes->Getlength(); ++i)
    {
        IXMLDOMNodePtr a = attributes->Getitem(i);
        IXMLDOMAttributePtr created = target->createAttribute(a->GetnodeName());
        created->PutnodeValue(a->GetnodeValue());
        copy->Getattributes()->setNamedItem(created);
    }
    target->appendChild(copy);
    EXPECT_EQ(Utf8(_bstr_t(IXMLDOMElementPtr(copy)->getAttribute("xmlns:fdt"))), kFdtNs);
    IXMLDOMDocument2Ptr reparsed = Reparse(target);
    EXPECT_EQ(Signature(reparsed->selectSingleNode("/Functions/@fdt:tag")), "@fdt:tag=t");
    EXPECT_EQ(Utf8(reparsed->selectSingleNode("/Functions/@fdt:tag")->GetnamespaceURI()), kFdtNs);
    // A declaration cannot be redefined to another namespace.
    EXPECT_THROW(IXMLDOMElementPtr(copy)->setAttribute("xmlns:fdt", "urn:other"), _com_error);
}

TEST(XmlDomValues, NodeValueTextAndXmlFollowTheNodeType)
{
    IXMLDOMDocument2Ptr doc = Load("<r a='x'>one<b>two</b><!--c--></r>");
    IXMLDOMElementPtr root = doc->GetdocumentElement();
    // An element has no value of its own; its content is reached through its text or its children.
    EXPECT_EQ(root->GetnodeValue().vt, VT_NULL);
    // The text joins that of all descendants in document order, "one" and "two", and leaves the
    // comment out.
    EXPECT_EQ(Utf8(root->Gettext()), "onetwo");
    EXPECT_EQ(Utf8(doc->Gettext()), "onetwo");
    IXMLDOMNodePtr attribute = doc->selectSingleNode("//@a");
    EXPECT_EQ(Utf8(_bstr_t(attribute->GetnodeValue())), "x");
    attribute->PutnodeValue(5L);
    EXPECT_EQ(Utf8(attribute->Gettext()), "5");
    EXPECT_EQ(Utf8(_bstr_t(attribute->GetnodeTypedValue())), "5");
    IXMLDOMNodePtr text = root->GetfirstChild();
    EXPECT_EQ(text->GetnodeType(), NODE_TEXT);
    EXPECT_EQ(Utf8(text->GetnodeName()), "#text");
    EXPECT_EQ(Utf8(_bstr_t(text->GetnodeValue())), "one");
    EXPECT_EQ(root->GetlastChild()->GetnodeType(), NODE_COMMENT);
    EXPECT_EQ(IXMLDOMCharacterDataPtr(text)->Getlength(), 3);
    // Putting text on an element replaces its children.
    root->Puttext("a<b & 'c' \"d\" {e}");
    EXPECT_EQ(root->GetchildNodes()->Getlength(), 1);
    // Reading an element's nodeValue gives null, but writing it is an error; Puttext is the way to
    // set content.
    EXPECT_THROW(root->PutnodeValue("x"), _com_error);
    IXMLDOMDocument2Ptr reparsed = Reparse(doc);
    EXPECT_EQ(Utf8(reparsed->GetdocumentElement()->Gettext()), "a<b & 'c' \"d\" {e}");
}

TEST(XmlDomValues, SpecialCharactersInAttributeValuesSurviveSerialisation)
{
    IXMLDOMDocument2Ptr doc = NewDocument();
    IXMLDOMElementPtr root = doc->createElement("r");
    doc->appendChild(root);
    // Each value strains the writer differently. A parser turns a raw tab or line break in an
    // attribute into a space, so these two survive only as character references.
    const char* const values[] = {"it's", "say \"hi\"", "{KEY}", "a<b>&c", "tab\tnew\nline", "\xC3\xA4\xE2\x82\xAC"};
    int i = 0;
    for (const char* value : values)
        root->setAttribute(("v" + std::to_string(i++)).c_str(), value);
    IXMLDOMDocument2Ptr reparsed = Reparse(doc);
    // The counter restarts so that v0, v1 and so on pair up with the same values again.
    i = 0;
    for (const char* value : values)
    {
        const std::string name = "v" + std::to_string(i++);
        EXPECT_EQ(Utf8(_bstr_t(reparsed->GetdocumentElement()->getAttribute(name.c_str()))), value);
        // And found again by a query with the value as a literal.
        const std::string quote = std::string(value).find('\'') == std::string::npos ? "'" : "\"";
        // XPath 1.0 literals have no escapes, so the quote must be one the value lacks: it's is
        // put in double quotes, say "hi" in single ones. A value with both kinds could not be
        // written and would be skipped.
        if (std::string(value).find('"') == std::string::npos || quote == "'")
        {
            EXPECT_TRUE(reparsed->selectSingleNode(("/r[@" + name + "=" + quote + value + quote + "]").c_str())) << value;
        }
    }
}

TEST(XmlDomTree, InsertRemoveReplaceAndCloneKeepTheTreeConsistent)
{
    IXMLDOMDocument2Ptr doc = Load("<r><a/><b/><c/></r>");
    IXMLDOMElementPtr root = doc->GetdocumentElement();
    IXMLDOMNodePtr first = doc->createElement("first");
    // insertBefore takes its reference node as a variant, so the child is passed as an IDispatch
    // pointer.
    root->insertBefore(first, _variant_t(static_cast<IDispatch*>(root->GetfirstChild())));
    EXPECT_EQ(Signatures(root->GetchildNodes()), "first a b c");
    IXMLDOMNodePtr b = doc->selectSingleNode("/r/b");
    IXMLDOMNodePtr removed = root->removeChild(b);
    // removeChild returns the same object it was given, now without a parent but fully usable.
    EXPECT_EQ(removed, b);
    EXPECT_FALSE(b->GetparentNode());
    EXPECT_EQ(Signatures(root->GetchildNodes()), "first a c");
    // A removed node can go elsewhere.
    doc->selectSingleNode("/r/a")->appendChild(b);
    EXPECT_EQ(Signature(doc->selectSingleNode("/r/a/b")), "b");
    // replaceChild returns the node that was taken out, here c, not the new one.
    IXMLDOMNodePtr old = root->replaceChild(doc->createElement("z"), doc->selectSingleNode("/r/c"));
    EXPECT_EQ(Signature(old), "c");
    EXPECT_EQ(Signatures(root->GetchildNodes()), "first a z");
    // Deep and shallow clones belong to no tree.
    IXMLDOMNodePtr deep = doc->selectSingleNode("/r/a")->cloneNode(VARIANT_TRUE);
    IXMLDOMNodePtr shallow = doc->selectSingleNode("/r/a")->cloneNode(VARIANT_FALSE);
    EXPECT_FALSE(deep->GetparentNode());
    EXPECT_EQ(Utf8(deep->Getxml()), "<a><b/></a>");
    EXPECT_EQ(Utf8(shallow->Getxml()), "<a/>");
    // A clone has no parent but still names the document it was made from as its owner.
    EXPECT_EQ(deep->GetownerDocument(), IXMLDOMDocumentPtr(doc));
    // Misuse is refused.
    EXPECT_THROW(deep->appendChild(deep), _com_error);
    // b lies inside a, so this would put a below its own descendant and close a cycle.
    EXPECT_THROW(doc->selectSingleNode("/r/a/b")->appendChild(doc->selectSingleNode("/r/a")), _com_error);
    // deep is a clone without a parent, so it is no child of root even though it looks like one.
    EXPECT_THROW(root->removeChild(deep), _com_error);
    EXPECT_THROW(root->appendChild(nullptr), _com_error);
    EXPECT_THROW(doc->createElement("#text"), _com_error);
    EXPECT_THROW(doc->createElement("a b"), _com_error);
    // The whole document is compared last to show that none of the refused calls left a partial
    // change.
    EXPECT_EQ(Utf8(doc->Getxml()), "<r><first/><a><b/></a><z/></r>\r\n");
}

TEST(XmlDomTree, ClonesMoveBetweenDocumentsWithTheirNamespaces)
{
    // Declared outside the block so that the clone outlives the document it comes from.
    IXMLDOMNodePtr clone;
    {
        IXMLDOMDocument2Ptr source = Load(
            "<BusInformation xmlns='x-schema:FDTHARTChannelParameterSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml'>"
            "<SlaveAddress slaveAddress='3' fdt:readAccess='x'/></BusInformation>");
        clone = source->selectSingleNode("//BusInformation")->cloneNode(VARIANT_TRUE);
    } // the source document is gone; its clone lives on
    IXMLDOMDocument2Ptr target = Load(kTemplate);
    IXMLDOMNodePtr device = target->selectSingleNode("//DtmDevice");
    // The replacement moves the clone itself into the target, with no import step before it; its
    // owner document changes with it.
    device->replaceChild(clone, device->selectSingleNode("BusInformation"));
    EXPECT_EQ(clone->GetownerDocument(), IXMLDOMDocumentPtr(target));
    EXPECT_EQ(Signature(target->selectSingleNode("//SlaveAddress/@fdt:readAccess")), "@fdt:readAccess=x");
    IXMLDOMDocument2Ptr reparsed = Reparse(target);
    // After serialising, both namespaces are looked up through prefixes that occur in neither
    // source text, so only the URIs can match.
    reparsed->setProperty("SelectionNamespaces", "xmlns:f='x-schema:FDTDataTypesSchema.xml' "
                                                 "xmlns:h='x-schema:FDTHARTChannelParameterSchema.xml'");
    EXPECT_EQ(Signature(reparsed->selectSingleNode("//h:SlaveAddress/@f:readAccess")), "@fdt:readAccess=x");
}

TEST(XmlDomLifetime, NodesOutliveTheirDocumentAndItsReloads)
{
    IXMLDOMNodePtr kept;
    IXMLDOMDocument2Ptr doc = Load("<r><a x='1'/></r>");
    kept = doc->selectSingleNode("//a");
    IXMLDOMNodePtr attribute = doc->selectSingleNode("//@x");
    // The reload gives the document a new tree. The nodes fetched before stay in the old one,
    // which must remain intact for them.
    ASSERT_EQ(doc->loadXML("<other/>"), VARIANT_TRUE);
    EXPECT_EQ(Utf8(kept->Getxml()), "<a x=\"1\"/>");
    // The old parent is still reachable, so a kept node holds its whole former tree and not just
    // itself.
    EXPECT_EQ(Signature(kept->selectSingleNode("..")), "r");
    // Drops the test's last pointer to the document; from here on only kept and attribute hold the
    // old tree.
    doc = nullptr;
    EXPECT_EQ(Utf8(attribute->Gettext()), "1");
    // An absolute path starts at the root of the tree the node is in, so it searches the old
    // content and not the reloaded one.
    EXPECT_EQ(Signature(kept->selectSingleNode("//a/@x")), "@x=1");
    EXPECT_TRUE(kept->GetownerDocument());
}

TEST(XmlDomLifetime, TheSameNodeAlwaysGivesTheSameObject)
{
    IXMLDOMDocument2Ptr doc = Load("<r><a/></r>");
    IXMLDOMNodePtr one = doc->selectSingleNode("//a");
    IXMLDOMNodePtr two = doc->GetdocumentElement()->GetfirstChild();
    EXPECT_EQ(one, two);
    // The path "/" gives the document object itself. Both sides are converted to the same
    // interface before they are compared.
    EXPECT_EQ(IXMLDOMNodePtr(doc->selectSingleNode("/")), IXMLDOMNodePtr(doc));
    // Interfaces fit the node type only.
    IXMLDOMAttribute* attribute = nullptr;
    // A raw pointer is enough here: the query fails, so there is no reference to release.
    EXPECT_EQ(one->QueryInterface(uuidof<IXMLDOMAttribute>(), reinterpret_cast<void**>(&attribute)), E_NOINTERFACE);
    IXMLDOMDocument* document = nullptr;
    EXPECT_EQ(one->QueryInterface(uuidof<IXMLDOMDocument>(), reinterpret_cast<void**>(&document)), E_NOINTERFACE);
    // Preset to a value other than 0, so that the check below proves the call writes its output
    // even though it returns an error.
    UINT count = 7;
    EXPECT_EQ(one->GetTypeInfoCount(&count), E_NOTIMPL);
    EXPECT_EQ(count, 0u);
}

TEST(XmlDomLists, ChildListsAreLiveAndIterable)
{
    IXMLDOMDocument2Ptr doc = Load("<r><a/><b/></r>");
    IXMLDOMNodeListPtr children = doc->GetdocumentElement()->GetchildNodes();
    EXPECT_EQ(children->Getlength(), 2);
    doc->GetdocumentElement()->appendChild(doc->createTextNode("t"));
    // The list was fetched before the text node was added; it follows the element and is no
    // snapshot.
    EXPECT_EQ(children->Getlength(), 3);
    std::string seen;
    for (IXMLDOMNodePtr n = children->nextNode(); n; n = children->nextNode())
        seen += Utf8(n->GetnodeName()) + " ";
    EXPECT_EQ(seen, "a b #text ");
    // The loop has run to the end of the list, so without the reset nextNode would give null
    // again.
    children->reset();
    EXPECT_EQ(Signature(children->nextNode()), "a");
    // The valid indexes are 0 to 2. Outside them the list gives null, unlike the namespace list,
    // which throws.
    EXPECT_FALSE(children->Getitem(3));
    EXPECT_FALSE(children->Getitem(-1));
}

TEST(XmlDomNamespaces, TheNamespaceListHoldsEveryUriInUse)
{
    IXMLDOMDocument2Ptr doc = Load(kTemplate);
    IXMLDOMSchemaCollectionPtr namespaces = doc->Getnamespaces();
    ASSERT_EQ(namespaces->Getlength(), 2);
    // The order is that of the declarations on the root: the default namespace first, then fdt.
    EXPECT_EQ(Utf8(namespaces->GetnamespaceURI(0)), kParamNs);
    EXPECT_EQ(Utf8(namespaces->GetnamespaceURI(1)), kFdtNs);
    EXPECT_THROW(namespaces->GetnamespaceURI(2), _com_error);
    EXPECT_EQ(Load("<plain/>")->Getnamespaces()->Getlength(), 0);
}

TEST(XmlDomWhitespace, BlankTextBetweenElementsIsDroppedOnLoad)
{
    IXMLDOMDocument2Ptr doc = Load(kTemplate);
    IXMLDOMNodePtr device = doc->selectSingleNode("//DtmDevice");
    // The template has blank text before and after BusInformation. Were it kept, there would be
    // three children here.
    EXPECT_EQ(device->GetchildNodes()->Getlength(), 1);
    EXPECT_EQ(device->GetfirstChild()->GetnodeType(), NODE_ELEMENT);
    // Text with content keeps its blanks; xml:space="preserve" keeps blank nodes.
    IXMLDOMDocument2Ptr mixed = Load("<r><a> x </a><b xml:space='preserve'> <c/> </b></r>");
    EXPECT_EQ(Utf8(mixed->selectSingleNode("//a")->Gettext()), " x ");
    // The three children are the blank, c and the second blank.
    EXPECT_EQ(mixed->selectSingleNode("//b")->GetchildNodes()->Getlength(), 3);
}
} // namespace

namespace
{
// name=value pairs of the attribute nodes the element's attribute map gives,
// namespace declarations left out: what the one-pass read must give.
std::string AttributesThroughTheMap(IXMLDOMNode* element)
{
    std::string out;
    IXMLDOMNamedNodeMapPtr attributes = element->Getattributes();
    for (LONG i = 0; i < attributes->Getlength(); ++i)
    {
        IXMLDOMNodePtr a = attributes->Getitem(i);
        const std::string name = Utf8(a->GetnodeName());
        // rfind with position 0 tests for the prefix at the start only, so a name such as p:xmlns
        // would stay in.
        if (name == "xmlns" || name.rfind("xmlns:", 0) == 0)
            continue;
        out += name + "=" + Utf8(_bstr_t(a->GetnodeValue())) + ";";
    }
    return out;
}

// Gives the same name=value; form as AttributesThroughTheMap, so that the two strings can be
// compared directly. The result code goes out through hr.
std::string AttributesInOnePass(IXMLDOMNode* element, HRESULT& hr)
{
    // Both outputs start with stale content, so a read that appends or leaves them alone shows up
    // as extra pairs in the result.
    std::u16string texts = u"left over";
    std::vector<Kr70XmlAttribute> places(2);
    hr = Kr70XmlReadAttributes(element, texts, places);
    std::string out;
    // An entry gives its name and value only together with the text buffer of the same read. The
    // copy into a u16string supplies the terminating zero that _bstr_t needs.
    for (const Kr70XmlAttribute& place : places)
        out += Utf8(_bstr_t(std::u16string(place.Name(texts)).c_str())) + "=" +
               Utf8(_bstr_t(std::u16string(place.Value(texts)).c_str())) + ";";
    return out;
}
} // namespace

// Every attribute of an element in one call, as its attribute node gives it:
// the order of the document, prefixes, references and characters beyond ASCII
// resolved, namespace declarations left out, and what a change set since.
TEST(XmlDomAttributes, ReadingAllAttributesInOnePassGivesWhatTheAttributeNodesGive)
{
    // The cases include an element without attributes, an empty value, character references, a
    // character outside the basic plane, and child elements whose own attributes must not appear
    // in the result.
    const char* const elements[] = {
        "<ControlData tag='34' value=' 12.5 ' label='Upper range' unit='bar' modified='1'/>",
        "<e/>",
        "<e a='' b='x'/>",
        "<e text='a &amp; b &lt;c&gt; &#x41;&#66; &quot;q&quot;' other=\"it's\"/>",
        "<e label='Druck \xC3\xBC\xE2\x82\xAC \xF0\x9F\x98\x80'/>",
        "<e xmlns='urn:d' xmlns:p='urn:p' p:value='prefixed' value='plain'><inner a='1'/></e>",
        "<e z='1' a='2' m='3'>text<child b='4'/></e>",
    };
    for (const char* text : elements)
    {
        SCOPED_TRACE(text);
        IXMLDOMDocument2Ptr doc = Load(text);
        IXMLDOMNodePtr element = doc->GetdocumentElement();
        // Starts as a failure, so S_OK below can only come from the call.
        HRESULT hr = E_FAIL;
        EXPECT_EQ(AttributesInOnePass(element, hr), AttributesThroughTheMap(element));
        EXPECT_EQ(hr, S_OK);
        // A change is read back as the DOM holds it.
        IXMLDOMElementPtr(element)->setAttribute(_bstr_t(u"value"), _variant_t(_bstr_t(u"changed")));
        // Where value exists, it is replaced in place; elsewhere it is added. In the namespace
        // case only the plain value changes and p:value stays.
        EXPECT_EQ(AttributesInOnePass(element, hr), AttributesThroughTheMap(element));
    }
}

TEST(XmlDomAttributes, ReadingAllAttributesOfNoElementGivesNone)
{
    IXMLDOMDocument2Ptr doc = Load("<e a='1'>text<!--c--></e>");
    IXMLDOMNodePtr element = doc->GetdocumentElement();
    // A node that is no element is a valid question with an empty answer, S_FALSE; a null pointer
    // is a caller's error, E_INVALIDARG.
    struct Case
    {
        const char* what;
        IXMLDOMNodePtr node;
        HRESULT expected;
    };
    const Case cases[] = {
        {"document", doc, S_FALSE},
        {"text", element->GetfirstChild(), S_FALSE},
        {"comment", element->GetlastChild(), S_FALSE},
        {"attribute", element->selectSingleNode(_bstr_t(u"@a")), S_FALSE},
        {"null", nullptr, E_INVALIDARG},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        HRESULT hr = S_OK;
        // The outputs are handed in filled, so an empty string means that they are cleared in
        // every case, the null pointer included.
        EXPECT_EQ(AttributesInOnePass(c.node, hr), "");
        EXPECT_EQ(hr, c.expected);
    }
}
