// The FDT HART communication documents: requests as the frame's channel
// receives them (exact text, and valid against the frame's HART
// communication schema), and the reading of its data-exchange responses,
// good and bad.
#include "Dtm/HART/HartAccessSynchron.h"
#include "Dtm/HART/HartXMLBuilder.h"
#include "Dtm/HART/HartXMLExtractor.h"
#include "Framework/XMLLoaderImpl.h"
#include "Framework/XMLUtilities.h"
#include "support/CallLog.h"
#include "support/Exceptions.h"
#include "support/SchemaCache.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

namespace
{
using testsupport::Utf16;

// The parser's serialization: declaration and document end with CR LF; the
// templates' blanks between elements are not kept (they carry no meaning).
constexpr const char16_t* kHead = u"<?xml version=\"1.0\"?>\r\n<FDT xmlns=\"x-schema:FDTHARTCommunicationSchema.xml\" "
                                  u"xmlns:fdt=\"x-schema:FDTDataTypesSchema.xml\">";

// One row of the request table: build is run on a fresh builder already set to version, and body
// is compared as exact text, so a changed quote, blank or attribute order in the written request
// fails the row.
struct RequestCase
{
    const char* name;
    SchemaVersion version;
    // Takes the builder by reference so that a row chooses only the method and its arguments,
    // while the loop keeps control of the schema version.
    std::function<_bstr_t(CHartXMLBuilder&)> build;
    std::u16string body; // between the root's start and end tag
    bool validFdt12;     // an FDT 1.2 channel knows no system tag
};

// Turns the outcome of a validating load into a bool that a row can compare with its expectation.
// Every exception counts as a refusal, so malformed text and a breach of the schema look the same
// here; the reason has to be found by loading the document directly.
bool LoadsValidated(const _bstr_t& document, const std::string& schemaSet)
{
    // A named local lives until the function returns and so covers the load below. An unnamed
    // temporary would be destroyed at the end of this statement, before the load starts.
    testsupport::SchemaCacheScope schemas(schemaSet);
    try
    {
        // The flag true asks for validation; the tests that only read values back pass false.
        GetXMLLoader()->LoadFromString(document, true);
        return true;
    }
    catch (...)
    {
        return false;
    }
}

// Checks each request three times: its exact text, its validity against the FDT 1.2.1 set, and its
// validity against the FDT 1.2 set exactly where the row says so. The one row that writes a system
// tag is the one FDT 1.2 must refuse.
TEST(HartDocuments, RequestsAreWrittenAsTheChannelExpectsThem)
{
    const RequestCase cases[] = {
        {"connect without system tag", SchemaVersion(),
         [](CHartXMLBuilder& b) { return b.ConnectRequest(u"PT-101", 0, u""); },
         u"<ConnectRequest fdt:tag=\"PT-101\"><ShortAddress shortAddress=\"0\"/></ConnectRequest>", true},
        {"connect below 1.2.1 leaves the system tag out", SchemaVersion(1, 2, 0, 9),
         [](CHartXMLBuilder& b) { return b.ConnectRequest(u"PT-101", 15, u"Plant/PT-101"); },
         u"<ConnectRequest fdt:tag=\"PT-101\"><ShortAddress shortAddress=\"15\"/></ConnectRequest>", true},
        {"connect from 1.2.1 with system tag", SchemaVersion(1, 2, 1, 0),
         [](CHartXMLBuilder& b) { return b.ConnectRequest(u"PT-101", 255, u"Plant/PT-101"); },
         u"<ConnectRequest fdt:tag=\"PT-101\" fdt:systemTag=\"Plant/PT-101\"><ShortAddress "
         u"shortAddress=\"255\"/></ConnectRequest>",
         false},
        {"connect from 1.2.1 without a system tag to send", SchemaVersion(1, 3, 0, 0),
         [](CHartXMLBuilder& b) { return b.ConnectRequest(u"PT-101", 1, u""); },
         u"<ConnectRequest fdt:tag=\"PT-101\"><ShortAddress shortAddress=\"1\"/></ConnectRequest>", true},
        {"disconnect", SchemaVersion(),
         [](CHartXMLBuilder& b) { return b.DisconnectRequest(u"ref-1"); },
         u"<DisconnectRequest communicationReference=\"ref-1\"/>", true},
        {"command 48 without data", SchemaVersion(),
         [](CHartXMLBuilder& b) { return b.DataExchangeRequest(48, u"ref-1", u""); },
         u"<DataExchangeRequest commandNumber=\"48\" communicationReference=\"ref-1\"/>", true},
        {"command 6 with one byte", SchemaVersion(),
         [](CHartXMLBuilder& b) { return b.DataExchangeRequest(6, u"ref-1", u"0A"); },
         u"<DataExchangeRequest commandNumber=\"6\" communicationReference=\"ref-1\"><fdt:CommunicationData "
         u"byteArray=\"0A\"/></DataExchangeRequest>",
         true},
        {"command 255 with several bytes", SchemaVersion(),
         [](CHartXMLBuilder& b) { return b.DataExchangeRequest(255, u"ref-1", u"00FF7E"); },
         u"<DataExchangeRequest commandNumber=\"255\" communicationReference=\"ref-1\"><fdt:CommunicationData "
         u"byteArray=\"00FF7E\"/></DataExchangeRequest>",
         true},
        {"abort", SchemaVersion(), [](CHartXMLBuilder& b) { return b.Abort(u"ref-1"); },
         u"<Abort communicationReference=\"ref-1\"/>", true},
    };
    for (const RequestCase& row : cases)
    {
        SCOPED_TRACE(row.name);
        // A new builder for each row keeps the version set by one row from reaching the next.
        CHartXMLBuilder builder;
        builder.SetSchemaVersion(row.version);
        const _bstr_t document = row.build(builder);
        EXPECT_EQ(std::u16string(kHead) + row.body + u"</FDT>\r\n", Utf16(document));
        EXPECT_TRUE(LoadsValidated(document, "FDT1.2.1"));
        // Compared for equality, not just truth, because the row with a system tag expects false.
        // That row also shows that validation takes place: a load that ignored the schema would
        // return true and fail it.
        EXPECT_EQ(row.validFdt12, LoadsValidated(document, "FDT1.2"));
    }
}

// Puts one awkward value into each free-text argument and reads it back through the parser. A
// missing escape would make the load fail, and a double escape would return a longer text than was
// given.
TEST(HartDocuments, TextsFromOutsideAreEscapedAndReadBackUnchanged)
{
    // Holds the five characters that have predefined entities in XML, including both kinds of
    // quote, so the check does not depend on which quote the builder puts around attributes.
    const _bstr_t odd(u"a'b\"c&d<e>f");
    CHartXMLBuilder builder;
    builder.SetSchemaVersion(SchemaVersion(1, 2, 1, 0));
    const struct
    {
        _bstr_t document;
        // Selects the one attribute under test. The connect request appears in two rows because it
        // carries two free texts, the tag and the system tag.
        const WCHAR* query;
    } rows[] = {
        {builder.ConnectRequest(odd, 3, odd), u"//@fdt:tag"},
        {builder.ConnectRequest(odd, 3, odd), u"//@fdt:systemTag"},
        {builder.DisconnectRequest(odd), u"//@communicationReference"},
        {builder.DataExchangeRequest(1, odd, u"01"), u"//@communicationReference"},
        {builder.Abort(odd), u"//@communicationReference"},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(testsupport::ToUtf8(Utf16(row.document)));
        IXMLDOMDocument2Ptr loaded = GetXMLLoader()->LoadFromString(row.document, false);
        EXPECT_EQ(Utf16(odd), Utf16(CXMLUtilities::GetNodeValue(loaded, row.query, true)));
    }
}

// Parses each written request and has the DOM serialise it again. If the builder's own text
// differed from the serialiser's in escaping, quoting or blanks, the two strings would differ even
// though both might parse to the same values.
TEST(HartDocuments, ADataExchangeRequestIsTheTextTheSerialiserWritesWhateverItsValues)
{
    // Written without the DOM where the values allow it: the text must be
    // the one the serialiser writes for that document, values read back as given.
    const struct
    {
        // The row with tab, line feed and carriage return matters most: a parser turns these
        // characters into blanks when they stand raw in an attribute, so they read back unchanged
        // only if they were written as character references.
        const char16_t* reference;
        // Not limited to hexadecimal digits: the builder passes the text on as given, so the rows
        // also try markup characters and a no-break space.
        const char16_t* data;
    } rows[] = {
        {u"{6B29FC40-CA47-1067-B31D-00DD010662DA}", u""},
        {u"6B29FC40-CA47-1067-B31D-00DD010662DA", u"0A1B2C"},
        {u" lead and trail ", u"~!#$%()*+,-./:;=?@[]^_`{|}"},
        {u"a&b", u"<x>"},
        {u"quote\"and'apostrophe", u"00"},
        {u"tab\tline\nreturn\r", u"01"},
        {u"\u007f\u00e9\u4e2d\U0001F600", u"\u00a0"},
    };
    // One builder serves all rows here, so this also shows that a request carries nothing over
    // from the one built before it, for instance plain values after escaped ones.
    CHartXMLBuilder builder;
    for (const auto& row : rows)
    {
        SCOPED_TRACE(testsupport::ToUtf8(std::u16string(row.reference) + u" / " + row.data));
        const _bstr_t document = builder.DataExchangeRequest(17, _bstr_t(row.reference), _bstr_t(row.data));
        IXMLDOMDocument2Ptr loaded = GetXMLLoader()->LoadFromString(document, false);
        // Getxml is the reference text, so no expected string has to be written into the table.
        EXPECT_EQ(Utf16(loaded->Getxml()), Utf16(document));
        EXPECT_EQ(std::u16string(u"17"), Utf16(CXMLUtilities::GetNodeValue(loaded, u"//@commandNumber", true)));
        EXPECT_EQ(std::u16string(row.reference),
                  Utf16(CXMLUtilities::GetNodeValue(loaded, u"//@communicationReference", true)));
        // Read with false because the first row has empty data and therefore no byteArray
        // attribute; the absent attribute then reads as empty text and equals the row's value.
        EXPECT_EQ(std::u16string(row.data), Utf16(CXMLUtilities::GetNodeValue(loaded, u"//@byteArray", false)));
    }
}

// Runs each tag with each system tag in both versions: 2 times 8 times 8, or 128 documents.
// Pairing them catches a value that is harmless alone but changes how its neighbour is written.
TEST(HartDocuments, AConnectRequestIsTheTextTheSerialiserWritesWhateverItsValues)
{
    // Written without the DOM where the values allow it: the text must be
    // the one the serialiser writes for that document, values read back as
    // given; the system tag only from 1.2.1.0 on and when there is one.
    const char16_t* const texts[] = {
        u"PT-101", u"", u" lead and trail ", u"~!#$%()*+,-./:;=?@[]^_`{|}", u"a&b<c>",
        u"quote\"and'apostrophe", u"tab\tline\nreturn\r", u"\u007f\u00e9\u4e2d\U0001F600",
    };
    for (const bool recent : {false, true})
        for (const char16_t* tag : texts)
            for (const char16_t* systemTag : texts)
            {
                // The loops have no row names, so a failure is identified by both texts and the
                // version.
                SCOPED_TRACE(testsupport::ToUtf8(std::u16string(tag) + u" / " + systemTag) +
                             (recent ? " (1.2.1.0)" : " (1.2.0.9)"));
                CHartXMLBuilder builder;
                builder.SetSchemaVersion(recent ? SchemaVersion(1, 2, 1, 0) : SchemaVersion(1, 2, 0, 9));
                const _bstr_t document = builder.ConnectRequest(_bstr_t(tag), 200, _bstr_t(systemTag));
                IXMLDOMDocument2Ptr loaded = GetXMLLoader()->LoadFromString(document, false);
                EXPECT_EQ(Utf16(loaded->Getxml()), Utf16(document));
                EXPECT_EQ(std::u16string(tag), Utf16(CXMLUtilities::GetNodeValue(loaded, u"//@fdt:tag", true)));
                EXPECT_EQ(std::u16string(u"200"),
                          Utf16(CXMLUtilities::GetNodeValue(loaded, u"//@shortAddress", true)));
                const bool written = recent && std::u16string(systemTag).size() != 0;
                EXPECT_EQ(written ? std::u16string(systemTag) : std::u16string(),
                          Utf16(CXMLUtilities::GetNodeValue(loaded, u"//@fdt:systemTag", false)));
                // The value check above cannot tell an attribute that is missing from one that is
                // present but empty, since both read as empty text. Asking for the node itself
                // separates the two.
                EXPECT_EQ(written, loaded->selectSingleNode(u"//@fdt:systemTag") != nullptr);
            }
}

// ---- Responses ----

std::u16string Response(const std::u16string& inner)
{
    // The default namespace puts unprefixed names such as Status into the HART schema, and fdt
    // covers the shared data types. The command number is fixed at 0, so tests about other command
    // numbers write their own response element.
    return u"<FDT xmlns='x-schema:FDTHARTCommunicationSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml'>"
           u"<DataExchangeResponse commandNumber='0' communicationReference='ref-1'>" +
           inner + u"</DataExchangeResponse></FDT>";
}

// Reads good responses through the extractor and also validates them, so the table holds only
// answers that the 1.2.1 schema allows.
TEST(HartDocuments, ResponsesGiveStatusAndReplyData)
{
    const struct
    {
        const char* name;
        std::u16string response;
        BYTE deviceStatus;
        // Tells which child of Status supplied the value: a CommandResponse or a
        // CommunicationStatus.
        int kind;
        BYTE value;
        // Empty where the response has no byteArray: missing data is a normal answer and must not
        // fail the reading.
        std::u16string data;
    } rows[] = {
        {"device answered with data",
         Response(u"<fdt:CommunicationData byteArray='FE1A2B0507'/><Status deviceStatus='0'>"
                  u"<CommandResponse value='0'/></Status>"),
         0, DataExchangeStatus::CommandResponse, 0, u"FE1A2B0507"},
        {"channel reports a communication failure, no data",
         Response(u"<Status deviceStatus='0'><CommunicationStatus value='2'/></Status>"), 0,
         DataExchangeStatus::CommunicationStatus, 2, u""},
        {"device busy with status bits", Response(u"<Status deviceStatus='80'><CommandResponse value='32'/></Status>"),
         80, DataExchangeStatus::CommandResponse, 32, u""},
        {"largest bytes", Response(u"<Status deviceStatus='255'><CommandResponse value='255'/></Status>"), 255,
         DataExchangeStatus::CommandResponse, 255, u""},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        CHartXMLExtractor reader;
        reader.LoadXML(_bstr_t(row.response.c_str()));
        const DataExchangeStatus status = reader.GetStatus();
        // The attribute is read as a decimal number: the text 80 must give 80, not 0x80.
        EXPECT_EQ(row.deviceStatus, status.deviceStatus);
        EXPECT_EQ(row.kind, status.kind);
        EXPECT_EQ(row.value, status.value);
        EXPECT_EQ(row.data, Utf16(reader.GetByteArray()));
        EXPECT_TRUE(LoadsValidated(_bstr_t(row.response.c_str()), "FDT1.2.1"));
    }
}

// Breaks the status in one place per row. A missing part must give framework error 545 with the
// query that found nothing; a number that does not fit a byte, or is none, must fail in the
// conversion. In both cases the caller's variables must stay as they were.
TEST(HartDocuments, BadResponsesFailWithoutFillingTheStatus)
{
    const struct
    {
        const char* name;
        std::u16string response;
        WORD code;               // of the framework exception; 0: another failure
        // For a Status without a child, the query named is the one for CommandResponse, although a
        // CommunicationStatus would also have been accepted.
        std::u16string missing; // the query named by 545
    } rows[] = {
        {"no status", Response(u"<fdt:CommunicationData byteArray='01'/>"), 545, u"//Status/@deviceStatus"},
        {"status without device status", Response(u"<Status><CommandResponse value='0'/></Status>"), 545,
         u"//Status/@deviceStatus"},
        {"status without child", Response(u"<Status deviceStatus='0'/>"), 545, u"//Status/CommandResponse"},
        {"child without value", Response(u"<Status deviceStatus='0'><CommandResponse/></Status>"), 545,
         u"//Status/*/@value"},
        {"device status above 255", Response(u"<Status deviceStatus='256'><CommandResponse value='0'/></Status>"), 0,
         u""},
        {"response code above 255", Response(u"<Status deviceStatus='0'><CommandResponse value='300'/></Status>"), 0,
         u""},
        {"negative value", Response(u"<Status deviceStatus='0'><CommandResponse value='-1'/></Status>"), 0, u""},
        {"not a number", Response(u"<Status deviceStatus='x'><CommandResponse value='0'/></Status>"), 0, u""},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        CHartXMLExtractor reader;
        reader.LoadXML(_bstr_t(row.response.c_str()));
        DataExchangeStatus status;
        status.deviceStatus = 7;
        status.kind = 9;
        status.value = 7;
        // The starting values can be told from a cut-down result: 256 reduced to a byte would be
        // 0, 300 would be 44 and -1 would be 255, none of them 7.
        BYTE device = 7;
        int kind = 9;
        BYTE value = 7;
        bool failed = false;
        try
        {
            // Writes through its three arguments, so it may assign them only after all parts have
            // been read. In the row whose child has no value, the device status 0 is read without
            // trouble before the failure, and device must still be 7.
            reader.ExtractStatus(device, kind, value);
        }
        catch (const CBaseException& failure)
        {
            failed = true;
            // A framework exception in a row with code 0 fails here unless its code is 0 too, so
            // the conversion rows cannot pass with a 545.
            EXPECT_EQ(row.code, failure.GetErrorCode());
            EXPECT_EQ(row.missing, Utf16(failure.GetDescription()));
        }
        catch (...)
        {
            failed = true;
            // Rows that expect 545 must not end here; this keeps a failure of some other type from
            // passing as the missing-node error.
            EXPECT_EQ(0, row.code) << "a conversion failure was expected";
        }
        // Covers the path on which neither handler ran because the call returned normally.
        EXPECT_TRUE(failed);
        EXPECT_EQ(7, device);
        EXPECT_EQ(9, kind);
        EXPECT_EQ(7, value);
    }
}

// The command a response names, which the HART access compares with the
// request's: none without the attribute; a value that is no byte fails.
TEST(HartDocuments, AResponseNamesItsCommandWhereItHasTheAttribute)
{
    const std::u16string status = u"<Status deviceStatus='0'><CommandResponse value='0'/></Status>";
    // Loads into a new extractor each time, so a command number cannot come from the document read
    // before.
    const auto named = [](const std::u16string& document) {
        CHartXMLExtractor reader;
        reader.LoadXML(_bstr_t(document.c_str()));
        return reader.GetCommandNumber();
    };
    // Command 0 must come back as a value; the optional keeps it apart from a response that names
    // no command.
    EXPECT_EQ(named(Response(status)), std::optional<BYTE>(0));
    const std::u16string root =
        u"<FDT xmlns='x-schema:FDTHARTCommunicationSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml'>";
    EXPECT_EQ(named(root + u"<DataExchangeResponse commandNumber='48' communicationReference='r'>" + status +
                    u"</DataExchangeResponse></FDT>"),
              std::optional<BYTE>(48));
    EXPECT_EQ(named(root + u"<DataExchangeResponse communicationReference='r'>" + status +
                    u"</DataExchangeResponse></FDT>"),
              std::nullopt);
    // 256 is the first number beyond a byte. Wrapped round it would become 0 and would match a
    // request for command 0, so it has to fail instead.
    EXPECT_ANY_THROW(named(root + u"<DataExchangeResponse commandNumber='256' communicationReference='r'>" + status +
                           u"</DataExchangeResponse></FDT>"));
}

TEST(HartDocuments, AMalformedResponseKeepsThePreviousDocument)
{
    CHartXMLExtractor reader;
    // Before the first load the extractor fails with 528; empty text would look like a response
    // without data.
    EXPECT_EQ(528, testsupport::FailureCode([&] { reader.GetByteArray(); }));
    // Data AB and device status 1 differ from empty text and zero, so the checks after the failed
    // load can tell a kept document from a cleared one.
    reader.LoadXML(_bstr_t(
        Response(u"<fdt:CommunicationData byteArray='AB'/><Status deviceStatus='1'><CommandResponse value='0'/></Status>")
            .c_str()));
    CBaseException failure;
    EXPECT_EQ(526, testsupport::FailureCode([&] { reader.LoadXML(u"<FDT><Status deviceStatus='1'"); }, &failure));
    // Only the method's name is looked for, so the rest of the position text may change freely.
    EXPECT_NE(std::u16string::npos, Utf16(failure.GetPosition()).find(u"CHartXMLExtractor::LoadXML"));
    EXPECT_EQ(u"AB", Utf16(reader.GetByteArray()));
    EXPECT_EQ(1, reader.GetStatus().deviceStatus);
}

// A response's prefixed names are matched by the namespaces the reader
// declares (not as the document writes them), on every response it reads,
// though its prefixes are declared only when a query names one.
TEST(HartDocuments, APrefixedQueryOnEachResponseMatchesByNamespace)
{
    CHartXMLExtractor reader;
    // Swaps the usual prefixes: d stands for the data-types namespace and fdt for an unrelated
    // one. The FF element comes first, so matching by the written prefix would return FF instead
    // of the given bytes.
    const auto data = [&](const std::u16string& bytes) {
        const std::u16string response = u"<FDT xmlns='x-schema:FDTHARTCommunicationSchema.xml' xmlns:d="
                                         u"'x-schema:FDTDataTypesSchema.xml' xmlns:fdt='urn:other'>"
                                         u"<fdt:CommunicationData byteArray='FF'/><d:CommunicationData byteArray='" +
                                         bytes + u"'/></FDT>";
        EXPECT_EQ(CHartXMLExtractor::Response::Loaded, reader.LoadResponse(_bstr_t(response.c_str())));
        IXMLDOMNodePtr node = reader.GetNode(u"//fdt:CommunicationData/@byteArray", true);
        return Utf16(node->Gettext());
    };
    EXPECT_EQ(u"0A", data(u"0A"));
    // The same reader takes a second response, so the prefix declarations must also hold for a
    // document loaded after the first query.
    EXPECT_EQ(u"1B", data(u"1B")); // the next response, a document of its own
    // Unprefixed names: the first attribute of the name, whatever its element's prefix.
    EXPECT_EQ(u"FF", Utf16(reader.GetByteArray()));
}

// Covers three outcomes of the check: 563 for a communication error, 526 for text that is not XML,
// and no failure for other documents.
TEST(HartDocuments, ACommunicationErrorDocumentIsRefusedWithTheDocumentAsDescription)
{
    CHartAccessSynchron access;
    const _bstr_t error = CreateCommunicationErrorDocument(CommunicationError_timeout, u"PT-101", u"", u"");
    CBaseException failure;
    EXPECT_EQ(563, testsupport::FailureCode([&] { access.ValidateResponseXML(error); }, &failure));
    // The whole document travels in the description, so whoever catches the failure can still read
    // the error's details.
    EXPECT_EQ(Utf16(error), Utf16(failure.GetDescription()));
    EXPECT_EQ(526, testsupport::FailureCode([&] { access.ValidateResponseXML(u"not xml"); }));
    // The element counts under the prefix "fdt" as the document writes it,
    // whatever namespace that prefix stands for.
    EXPECT_EQ(563, testsupport::FailureCode([&] {
                  access.ValidateResponseXML(u"<FDT xmlns:fdt='urn:other'><fdt:CommunicationError/></FDT>");
              }));
    // The counterpart: the right namespace under another prefix is not taken for an error. This
    // check goes by the written prefix, unlike the extractor's prefixed queries, which go by
    // namespace.
    EXPECT_EQ(0, testsupport::FailureCode([&] {
                  access.ValidateResponseXML(
                      u"<FDT xmlns:d='x-schema:FDTDataTypesSchema.xml'><d:CommunicationError/></FDT>");
              }));
}

} // namespace

// Every reader holds the process's one text of its prefixes' declarations,
// made by the first reader, whichever thread makes it (two make theirs at
// once here), and each reader's prefixed queries still resolve through it.
TEST(HartDocuments, EveryReaderHoldsTheOneTextOfItsPrefixesMadeOnceForTheProcess)
{
    // Each thread fills its own element, so the array needs no lock; the joins must come before
    // the elements are read below.
    std::unique_ptr<CHartXMLExtractor> readers[2];
    {
        std::thread first([&] { readers[0] = std::make_unique<CHartXMLExtractor>(); });
        std::thread second([&] { readers[1] = std::make_unique<CHartXMLExtractor>(); });
        first.join();
        second.join();
    }
    const WCHAR* declared = CHartXMLExtractor::Declared().GetDeclarations();
    // Stops the test here, because building the string view below from a null pointer would be
    // undefined.
    ASSERT_NE(nullptr, declared);
    EXPECT_NE(std::u16string::npos,
              std::u16string_view(declared).find(u"xmlns:fdthart='x-schema:FDTHARTCommunicationSchema.xml'"));
    for (const auto& reader : readers)
    {
        // Both sides are pointers, so this compares addresses, not characters: an equal copy of
        // the text held by a reader would fail.
        EXPECT_EQ(declared, static_cast<const WCHAR*>(reader->Namespaces().GetDeclarations()));
        // The document declares only the prefix h. The query below uses fdthart, which can
        // therefore be resolved only through the reader's own declarations.
        EXPECT_EQ(CHartXMLExtractor::Response::Loaded,
                  reader->LoadResponse(u"<FDT xmlns:h='x-schema:FDTHARTCommunicationSchema.xml'>"
                                       u"<h:CommunicationData byteArray='0A'/></FDT>"));
        EXPECT_EQ(u"0A", Utf16(reader->GetNode(u"//fdthart:CommunicationData/@byteArray", true)->Gettext()));
    }
}
