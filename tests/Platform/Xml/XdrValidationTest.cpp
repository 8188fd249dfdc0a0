// XDR schemas: the schema collection, validation on load (valid and invalid
// documents, cross-schema references, default attributes) and schemas that
// use constructs the validator does not know.
#include "XmlTestSupport.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
using xmltest::DataPath;
using xmltest::NewDocument;
using xmltest::Utf8;

// Both URIs serve as keys in the schema collection and as the xmlns values of the test documents.
// DocumentWith and several cases spell them out again as literals, so a change here has to be made
// there too, or those documents fall into a namespace without a schema and are no longer
// validated.
const char* const kTypesNs = "x-schema:TestTypesSchema.xml";
const char* const kParamNs = "x-schema:TestParameterSchema.xml";

// Uses EXPECT rather than ASSERT because gtest's ASSERT macros return without a value and so do
// not compile in a function that returns one. A failed creation is therefore recorded and the
// caller goes on with the pointer as it is.
IXMLDOMSchemaCollectionPtr NewCache()
{
    IXMLDOMSchemaCollectionPtr cache;
    EXPECT_EQ(cache.CreateInstance(CLSID_XMLSchemaCache30, nullptr, CLSCTX_INPROC_SERVER), S_OK);
    return cache;
}

// Fills a cache with the parameter schema first and the types schema second.
// HoldsSchemasByNamespace reads them back at indexes 0 and 1 in that order.
IXMLDOMSchemaCollectionPtr TestSchemas()
{
    IXMLDOMSchemaCollectionPtr cache = NewCache();
    // Backslashes as the libraries write them.
    std::string parameter = DataPath("TestParameterSchema.xml");
    // Replaces each slash, so "/data/T.xml" is handed over as "\data\T.xml" and add has to resolve
    // that form. The types schema below keeps its path as DataPath gives it, so both spellings are
    // exercised.
    for (char& c : parameter)
        if (c == '/')
            c = '\\';
    cache->add(kParamNs, parameter.c_str());
    cache->add(kTypesNs, DataPath("TestTypesSchema.xml").c_str());
    return cache;
}

// A validating document, as the loader creates one when it has a schema cache.
IXMLDOMDocument2Ptr ValidatingDocument(IXMLDOMSchemaCollection* cache)
{
    // Validation during loading is not switched on here. A test that wants the schemas attached
    // but not applied turns validateOnParse off on the returned document before it loads.
    IXMLDOMDocument2Ptr doc = NewDocument();
    doc->PutresolveExternals(VARIANT_TRUE);
    doc->PutRefschemas(_variant_t(static_cast<IDispatch*>(cache)));
    return doc;
}

// Pastes its arguments into the markup unescaped. Attribute arguments need a leading space, since
// they follow a closing quote directly: " kind='other'" gives <Device fdt:tag='TT1' kind='other'>.
// The required fdt:tag is written every time, so the case of a missing attribute has to spell out
// its own document.
std::string DocumentWith(const std::string& deviceAttributes, const std::string& deviceContent,
                         const std::string& rootExtra = "")
{
    return "<?xml version='1.0'?>\n<FDT xmlns='x-schema:TestParameterSchema.xml' xmlns:fdt='x-schema:TestTypesSchema.xml'" +
           rootExtra + ">\n  <Device fdt:tag='TT1'" + deviceAttributes + ">" + deviceContent + "</Device>\n</FDT>";
}

// The idref points at the id of PV, so removing or renaming either makes the content invalid. PV
// leaves out size and SV sets it to 7, which lets the default-attribute test tell a filled-in
// value from a written one.
const std::string kValidContent =
    "<Count>3</Count><fdt:Variables><fdt:Variable name='PV' id='v1'/><fdt:Variable name='SV' size='7'/></fdt:Variables>"
    "<fdt:Reference idref='v1'/>";

TEST(XdrSchemaCollection, HoldsSchemasByNamespace)
{
    IXMLDOMSchemaCollectionPtr cache = TestSchemas();
    // An ASSERT, because the two index reads that follow need both entries to be there.
    ASSERT_EQ(cache->Getlength(), 2);
    EXPECT_EQ(Utf8(cache->GetnamespaceURI(0)), kParamNs);
    EXPECT_EQ(Utf8(cache->GetnamespaceURI(1)), kTypesNs);
    // What get returns is the schema's document node, so it can be queried for the document
    // interface below and its root element inspected.
    IXMLDOMNodePtr schema = cache->get(kTypesNs);
    ASSERT_TRUE(schema);
    EXPECT_EQ(Utf8(IXMLDOMDocument2Ptr(schema)->GetdocumentElement()->GetbaseName()), "Schema");
    // An unknown namespace yields a null pointer, not an exception.
    EXPECT_FALSE(cache->get("x-schema:Nothing.xml"));
    // Adding again replaces; removing forgets.
    cache->add(kTypesNs, DataPath("TestTypesSchema.xml").c_str());
    EXPECT_EQ(cache->Getlength(), 2);
    cache->remove(kTypesNs);
    EXPECT_EQ(cache->Getlength(), 1);
    // The types schema has just been removed from the source, so the copy receives the parameter
    // schema alone, at index 0.
    IXMLDOMSchemaCollectionPtr copy = NewCache();
    copy->addCollection(cache);
    EXPECT_EQ(Utf8(copy->GetnamespaceURI(0)), kParamNs);
}

TEST(XdrValidation, AValidDocumentLoadsWithItsDefaultAttributesFilledIn)
{
    // The temporary collection pointer is gone after this statement, so the document itself has to
    // keep the schemas alive for the loads that follow.
    IXMLDOMDocument2Ptr doc = ValidatingDocument(TestSchemas());
    ASSERT_EQ(doc->loadXML(DocumentWith(" fdt:guid='{8F2C6A10-1B3D-4E5F-9A7B-0C1D2E3F4A5B}' fdt:stamp='2011-03-02T10:00:00'",
                                        kValidContent)
                               .c_str()),
              VARIANT_TRUE)
        << Utf8(doc->GetparseError()->Getreason());
    // Defaults of the element's own schema and of the other schema, with their prefix.
    EXPECT_EQ(Utf8(doc->selectSingleNode("//Device/@kind")->Gettext()), "slave");
    IXMLDOMNodePtr state = doc->selectSingleNode("//Device/@fdt:state");
    ASSERT_TRUE(state);
    EXPECT_EQ(Utf8(state->Gettext()), "allUnpublished");
    EXPECT_EQ(Utf8(state->GetnamespaceURI()), kTypesNs);
    // PV was written without size and gets the default 1. SV was written with 7, which the default
    // must not overwrite.
    EXPECT_EQ(Utf8(doc->selectSingleNode("//fdt:Variable[@name='PV']/@size")->Gettext()), "1");
    EXPECT_EQ(Utf8(doc->selectSingleNode("//fdt:Variable[@name='SV']/@size")->Gettext()), "7");
    // The filled document is written and validates again.
    IXMLDOMDocument2Ptr again = ValidatingDocument(TestSchemas());
    // Getxml now contains the defaults as ordinary attributes, so this load also proves that the
    // filled-in values satisfy the schemas they came from.
    EXPECT_EQ(again->loadXML(doc->Getxml()), VARIANT_TRUE) << Utf8(again->GetparseError()->Getreason());
    EXPECT_EQ(again->validate()->GeterrorCode(), 0);
    // The other alternative of the "one" group, with mixed content.
    EXPECT_EQ(doc->loadXML(DocumentWith("", "<Count>-4</Count><Flag>1</Flag><Note>text <fdt:Variable name='x'/> more</Note>").c_str()),
              VARIANT_TRUE)
        << Utf8(doc->GetparseError()->Getreason());
}

// One document that must be refused, with the expected error code and the name its reason must
// mention. The strings are owned, because the loop rewrites the fields of one case.
struct InvalidCase
{
    std::string name;
    std::string text;
    LONG code;
    std::string named; // the reason names this element or attribute
};

// Each text is loaded twice. With validation it must fail with the given code, reason and line and
// leave no tree; without validation it must load, which shows that the text is well-formed and
// that the schemas alone refuse it.
TEST(XdrValidation, InvalidDocumentsFailToLoadWithAReasonNamingTheElement)
{
    // The named item is the offending child where there is one, and the parent where something is
    // lacking: wrong order names fdt:Variables, but a missing child names Device. The size of 300
    // fails because ui1 ends at 255.
    const InvalidCase cases[] = {
        {"undeclared element", DocumentWith("", kValidContent) + "", 0, ""}, // placeholder replaced below
        {"wrong order", DocumentWith("", "<fdt:Variables/><Count>3</Count>"), XML_E_INVALID_CONTENT, "fdt:Variables"},
        {"missing child", DocumentWith("", "<fdt:Variables/>"), XML_E_INVALID_CONTENT, "Device"},
        {"both of a one-group", DocumentWith("", "<Count>3</Count><fdt:Variables/><Note/>"), XML_E_INVALID_CONTENT, "Note"},
        {"extra element in a closed model", DocumentWith("", "<Count>3</Count><fdt:Variables/><Extra/>"),
         XML_E_INVALID_CONTENT, "Extra"},
        {"child of an empty element", DocumentWith("", "<Count>3</Count><fdt:Variables><fdt:Variable name='a'><x/></fdt:Variable></fdt:Variables>"),
         XML_E_INVALID_CONTENT, "fdt:Variable"},
        {"missing required attribute", "<FDT xmlns='x-schema:TestParameterSchema.xml' xmlns:fdt='x-schema:TestTypesSchema.xml'>"
                                       "<Device><Count>3</Count><fdt:Variables/></Device></FDT>",
         XML_E_MISSING_ATTRIBUTE, "Device"},
        {"enumeration", DocumentWith(" kind='other'", kValidContent), XML_E_INVALID_VALUE, "kind"},
        {"enumeration in another schema", DocumentWith(" fdt:state='draft'", kValidContent), XML_E_INVALID_VALUE, "fdt:state"},
        {"int text", DocumentWith("", "<Count>three</Count><fdt:Variables/>"), XML_E_INVALID_VALUE, "Count"},
        {"boolean text", DocumentWith("", "<Count>3</Count><Flag>yes</Flag><fdt:Variables/>"), XML_E_INVALID_VALUE, "Flag"},
        {"ui1 range", DocumentWith("", "<Count>3</Count><fdt:Variables><fdt:Variable name='a' size='300'/></fdt:Variables>"),
         XML_E_INVALID_VALUE, "size"},
        {"uuid", DocumentWith(" fdt:guid='not-a-guid'", kValidContent), XML_E_INVALID_VALUE, "fdt:guid"},
        {"undeclared attribute in a closed model", DocumentWith(" extra='1'", kValidContent), XML_E_UNDECLARED_ATTRIBUTE,
         "extra"},
        {"undeclared attribute of a validated namespace", DocumentWith("", kValidContent, " fdt:bogus='1'"),
         XML_E_UNDECLARED_ATTRIBUTE, "fdt:bogus"},
        {"text in element-only content", DocumentWith("", "text<Count>3</Count><fdt:Variables/>"), XML_E_TEXT_NOT_ALLOWED,
         "Device"},
        {"duplicate id", DocumentWith("", "<Count>3</Count><fdt:Variables><fdt:Variable name='a' id='v'/>"
                                          "<fdt:Variable name='b' id='v'/></fdt:Variables>"),
         XML_E_DUPLICATE_ID, "fdt:Variable"},
        {"unresolved idref", DocumentWith("", "<Count>3</Count><fdt:Variables/><fdt:Reference idref='nowhere'/>"),
         XML_E_UNRESOLVED_IDREF, "fdt:Reference"},
    };
    IXMLDOMSchemaCollectionPtr cache = TestSchemas();
    // Copied by value, since the table is const and the first case is completed inside the loop.
    for (InvalidCase c : cases)
    {
        // The match is by name, so renaming that table entry would leave its placeholder text,
        // which is a valid document, and its code 0 in use.
        if (c.name == "undeclared element")
        {
            // FDT has an open model: the extra element passes there but is not declared itself.
            c.text = DocumentWith("", kValidContent);
            // Bogus has no prefix and so inherits the root's default namespace, which has a
            // schema. In a namespace without one it would not be checked at all.
            c.text.insert(c.text.find("</FDT>"), "<Bogus/>");
            c.code = XML_E_UNDECLARED_ELEMENT;
            c.named = "Bogus";
        }
        IXMLDOMDocument2Ptr doc = ValidatingDocument(cache);
        EXPECT_EQ(doc->loadXML(c.text.c_str()), VARIANT_FALSE) << c.name;
        IXMLDOMParseErrorPtr error = doc->GetparseError();
        EXPECT_EQ(error->GeterrorCode(), c.code) << c.name << ": " << Utf8(error->Getreason());
        // The quotes are part of the search, so a longer name that merely contains the expected
        // one does not count: 'Count' is not found in 'Counter'.
        EXPECT_NE(Utf8(error->Getreason()).find("'" + c.named + "'"), std::string::npos) << c.name << ": " << Utf8(error->Getreason());
        EXPECT_GT(error->Getline(), 0) << c.name;
        EXPECT_FALSE(doc->GetdocumentElement()) << c.name;
        // Without validation the same text loads.
        IXMLDOMDocument2Ptr plain = ValidatingDocument(cache);
        // Must come before loadXML, as it governs the parse. The cache stays attached, so this
        // also shows that having schemas does not by itself force validation.
        plain->PutvalidateOnParse(VARIANT_FALSE);
        EXPECT_EQ(plain->loadXML(c.text.c_str()), VARIANT_TRUE) << c.name;
    }
}

TEST(XdrValidation, LongRunsOfRepeatedChildrenValidate)
{
    std::string variables = "<Count>1</Count><fdt:Variables>";
    for (int i = 0; i < 2000; ++i)
        variables += "<fdt:Variable name='v" + std::to_string(i) + "'/>";
    variables += "</fdt:Variables>";
    IXMLDOMDocument2Ptr doc = ValidatingDocument(TestSchemas());
    EXPECT_EQ(doc->loadXML(DocumentWith("", variables).c_str()), VARIANT_TRUE) << Utf8(doc->GetparseError()->Getreason());
    // No variable was written with size, so the count of 2000 shows that the default reached every
    // element of the run and not just that the load succeeded.
    EXPECT_EQ(doc->selectNodes("//fdt:Variable[@size='1']")->Getlength(), 2000);
}

TEST(XdrValidation, NamespacesWithoutSchemaAreNotValidated)
{
    // One document is reused for all the loads; each loadXML replaces the previous tree and parse
    // error.
    IXMLDOMDocument2Ptr doc = ValidatingDocument(TestSchemas());
    EXPECT_EQ(doc->loadXML("<FDT xmlns='x-schema:UnknownSchema.xml'><Anything/></FDT>"), VARIANT_TRUE);
    EXPECT_EQ(doc->loadXML("<ListOfControls><Control tag='1'/></ListOfControls>"), VARIANT_TRUE);
    // Elements of a validated namespace below an unvalidated root are checked.
    EXPECT_EQ(doc->loadXML("<Root xmlns:fdt='x-schema:TestTypesSchema.xml'><fdt:Variable/></Root>"), VARIANT_FALSE);
    // The bare fdt:Variable lacks its name, the one attribute that the valid documents give on
    // every Variable.
    EXPECT_EQ(doc->GetparseError()->GeterrorCode(), XML_E_MISSING_ATTRIBUTE);
}

TEST(XdrValidation, ValidateChecksTheCurrentTree)
{
    IXMLDOMDocument2Ptr doc = ValidatingDocument(TestSchemas());
    ASSERT_EQ(doc->loadXML(DocumentWith("", kValidContent).c_str()), VARIANT_TRUE);
    EXPECT_EQ(doc->validate()->GeterrorCode(), 0);
    // The edit itself is accepted although Count holds an integer. The tree is not checked again
    // until validate is called.
    doc->selectSingleNode("//Count")->Puttext("many");
    IXMLDOMParseErrorPtr error = doc->validate();
    EXPECT_EQ(error->GeterrorCode(), XML_E_INVALID_VALUE);
    EXPECT_NE(Utf8(error->Getreason()).find("'Count'"), std::string::npos);
}

struct SchemaCase
{
    const char* name;
    const char* body; // inside <Schema>
    // Searched for without quotes in the description of the COM error, unlike the name in
    // InvalidCase.
    const char* named;
};

TEST(XdrSchemaErrors, UnknownConstructsAreRefusedWhenTheSchemaIsAdded)
{
    const SchemaCase cases[] = {
        {"unknown element", "<ElementType name='A'><sequence/></ElementType>", "sequence"},
        {"unknown top-level element", "<Import href='x'/>", "Import"},
        {"unknown attribute", "<ElementType name='A' abstract='true'/>", "abstract"},
        {"unknown data type", "<AttributeType name='a' dt:type='decimal128'/>", "decimal128"},
        {"unknown dt attribute", "<AttributeType name='a' dt:pattern='x'/>", "dt:pattern"},
        {"bad content", "<ElementType name='A' content='any'/>", "any"},
        {"bad order", "<ElementType name='A' order='all'/>", "all"},
        {"bad model", "<ElementType name='A' model='strict'/>", "strict"},
        {"bad occurs", "<ElementType name='B'/><ElementType name='A'><element type='B' maxOccurs='many'/></ElementType>", "many"},
        {"mixed in sequence", "<ElementType name='A' content='mixed' order='seq'/>", "mixed"},
        {"elements in text-only content", "<ElementType name='B'/><ElementType name='A' content='textOnly'><element type='B'/></ElementType>",
         "textOnly"},
        {"undeclared element type", "<ElementType name='A'><element type='Missing'/></ElementType>", "Missing"},
        {"undeclared attribute type", "<ElementType name='A'><attribute type='missing'/></ElementType>", "missing"},
        {"undeclared prefix", "<ElementType name='A'><element type='q:B'/></ElementType>", "q:B"},
        {"invalid default", "<AttributeType name='a' dt:type='int' default='x'/>", "x"},
        {"enumeration without values", "<AttributeType name='a' dt:type='enumeration'/>", "enumeration"},
        {"duplicate element type", "<ElementType name='A'/><ElementType name='A'/>", "A"},
    };
    for (const SchemaCase& c : cases)
    {
        // The wrapper declares the default and dt namespaces, so bodies can use both freely. The
        // prefix q is left undeclared, which the case with q:B depends on.
        const std::string text = std::string("<Schema xmlns='urn:schemas-microsoft-com:xml-data' "
                                             "xmlns:dt='urn:schemas-microsoft-com:datatypes'>") +
                                  c.body + "</Schema>";
        // Loaded as an ordinary document, so a refusal comes from add and not from the XML parser.
        IXMLDOMDocument2Ptr schema = xmltest::Load(text);
        IXMLDOMSchemaCollectionPtr cache = NewCache();
        try
        {
            // The wrapper turns a failing result into _com_error, so the next line runs only when
            // the schema was wrongly accepted.
            cache->add("x-schema:Broken.xml", _variant_t(static_cast<IDispatch*>(schema)));
            ADD_FAILURE() << "accepted: " << c.name;
        }
        catch (const _com_error& e)
        {
            EXPECT_EQ(e.Error(), E_FAIL) << c.name;
            EXPECT_NE(Utf8(e.Description()).find(c.named), std::string::npos) << c.name << ": " << Utf8(e.Description());
        }
        // A refused schema must not leave an entry behind under its namespace.
        EXPECT_EQ(cache->Getlength(), 0) << c.name;
    }
    // Not a schema at all, and a file that is not there.
    IXMLDOMSchemaCollectionPtr cache = NewCache();
    // The root is called Schema but lacks the XDR namespace, so the name alone does not make it a
    // schema.
    EXPECT_THROW(cache->add("x-schema:A.xml", _variant_t(static_cast<IDispatch*>(xmltest::Load("<Schema/>")))), _com_error);
    EXPECT_THROW(cache->add("x-schema:A.xml", DataPath("NoSuchSchema.xml").c_str()), _com_error);
    // The namespace list of a document cannot be changed.
    EXPECT_THROW(xmltest::Load("<a/>")->Getnamespaces()->add("x", DataPath("TestTypesSchema.xml").c_str()), _com_error);
}

// One cache serves documents on several threads at once, as the process-wide loader does.
TEST(XdrValidation, ASharedCacheValidatesOnSeveralThreads)
{
    IXMLDOMSchemaCollectionPtr cache = TestSchemas();
    const std::string valid = DocumentWith("", kValidContent);
    const std::string invalid = DocumentWith(" kind='x'", kValidContent);
    // Threads only count here and the one assertion follows the joins. The total is at most 4 x 25
    // = 100.
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 25; ++i)
            {
                // The cache is shared, but each round builds its own document, so no document is
                // used by two threads.
                IXMLDOMDocument2Ptr doc = ValidatingDocument(cache);
                if (doc->loadXML(valid.c_str()) != VARIANT_TRUE || doc->loadXML(invalid.c_str()) != VARIANT_FALSE)
                    ++wrong;
            }
        });
    // The threads hold references to the cache, the strings and the counter, so all must be joined
    // before these go out of scope.
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(wrong.load(), 0);
}

// A schema file is compiled once for every cache of the process that adds it,
// and compiled again once the file has changed (here within the same second
// and to the same size, which its time stamp alone may not show).
TEST(XdrSchemaCollection, CachesShareASchemaFileUntilItChanges)
{
    // The process id keeps test processes running at the same time out of each other's folder.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("kr70-schema-files-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string path = (folder / "Kinds.xml").string();
    // The stream is a temporary and closes at the end of the statement, so the whole file is
    // written before a cache reads it.
    const auto writeSchema = [&](const char* values) {
        std::ofstream(path, std::ios::binary | std::ios::trunc)
            << "<Schema xmlns='urn:schemas-microsoft-com:xml-data' xmlns:dt='urn:schemas-microsoft-com:datatypes'>"
               "<AttributeType name='kind' dt:type='enumeration' dt:values='"
            << values << "'/><ElementType name='Item' content='empty'><attribute type='kind'/></ElementType></Schema>";
    };
    const auto cacheOf = [&] {
        IXMLDOMSchemaCollectionPtr cache = NewCache();
        cache->add("x-schema:Kinds.xml", path.c_str());
        return cache;
    };
    // Accepts means that the load succeeds, so a kind outside the enumeration the cache was given
    // makes this false.
    const auto accepts = [](IXMLDOMSchemaCollection* cache, const char* kind) {
        IXMLDOMDocument2Ptr doc = ValidatingDocument(cache);
        return doc->loadXML((std::string("<Item xmlns='x-schema:Kinds.xml' kind='") + kind + "'/>").c_str()) ==
               VARIANT_TRUE;
    };

    writeSchema("aa bb");
    IXMLDOMSchemaCollectionPtr first = cacheOf();
    IXMLDOMSchemaCollectionPtr second = cacheOf();
    // Compares interface pointers, so equal content in two separate documents would not pass.
    EXPECT_EQ(first->get("x-schema:Kinds.xml").GetInterfacePtr(), second->get("x-schema:Kinds.xml").GetInterfacePtr()); // one document, one compilation
    EXPECT_TRUE(accepts(second, "bb"));

    // "aa cc" is as long as "aa bb", so the file keeps its size and only its content differs.
    writeSchema("aa cc");
    IXMLDOMSchemaCollectionPtr third = cacheOf();
    EXPECT_NE(first->get("x-schema:Kinds.xml").GetInterfacePtr(), third->get("x-schema:Kinds.xml").GetInterfacePtr());
    EXPECT_FALSE(accepts(third, "bb"));
    EXPECT_TRUE(accepts(third, "cc"));
    EXPECT_TRUE(accepts(first, "bb")); // a cache keeps what it was given

    // The checks above are EXPECTs, which carry on after a failure, so a failed check does not
    // leave the folder behind.
    std::filesystem::remove_all(folder);
}
} // namespace
