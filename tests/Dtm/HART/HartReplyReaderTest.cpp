// The HART access reads the frame's answers in one pass over the parser's
// events (CHartReplyReader, through CHartXMLExtractor::LoadResponse) where
// it once ran its queries on the answer's DOM (what LoadXML still does).
// Both readings of each answer must agree on everything the exchange takes:
// the communication-error verdict, the command number, the status and the
// reply data, or the same failure; and an answer of the plain form must be
// read without a tree.
#include "Dtm/HART/HartReplyReader.h"
#include "Dtm/HART/HartXMLExtractor.h"
#include "Framework/BaseException.h"
#include "Framework/XMLLoaderImpl.h"
#include "support/CallLog.h"
#include "support/Exceptions.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ostream>
#include <string>

// Named: the unity build joins this source with others.
namespace replyreading
{
namespace
{
using testsupport::Utf16;

// What a call gave: its value, or its failure's kind and code (and the
// missing query 545 names).
std::u16string Outcome(const std::function<std::u16string()>& call)
{
    try
    {
        // The leading mark keeps values apart from failures: data reading "other" becomes "=
        // other" and cannot equal the outcome of an unknown exception.
        return u"= " + call();
    }
    catch (const CBaseException& failure)
    {
        // The description is part of the outcome, so two readings that both fail with 545 but miss
        // different nodes still count as different.
        return u"framework " + testsupport::ToUtf16(std::to_string(failure.GetErrorCode())) + u" " +
               Utf16(failure.GetDescription());
    }
    catch (const _com_error& failure)
    {
        // The cast drops the sign, so a failure code such as 0x80004005 is written as 2147500037
        // and not as a negative number.
        return u"com " + testsupport::ToUtf16(std::to_string(static_cast<unsigned long>(failure.Error())));
    }
    catch (...)
    {
        // Exceptions of other types are all given the same text, so two readings agree here even
        // if the types they threw differ.
        return u"other";
    }
}

// Taking a long lets one helper serve the BYTE fields, the int kind and the optional's byte, all
// written as digits.
std::u16string Number(long value)
{
    return testsupport::ToUtf16(std::to_string(value));
}

// Everything an exchange reads from an answer, in the exchange's order.
struct Reading
{
    // Otherwise "= loaded" or the text of a failure. Only "= loaded" leads to the other three
    // fields being filled; in the other cases they stay empty on both sides.
    std::u16string loaded; // "= error" for a communication-error document
    std::u16string command;
    std::u16string status;
    std::u16string data;

    // Compares all four fields, which is what lets the test check a whole answer with one
    // EXPECT_EQ.
    bool operator==(const Reading&) const = default;
};

// GoogleTest finds this operator and prints both readings with it when they differ, so the field
// that disagrees can be seen at once.
std::ostream& operator<<(std::ostream& out, const Reading& reading)
{
    return out << testsupport::ToUtf8(reading.loaded) << " | " << testsupport::ToUtf8(reading.command) << " | "
               << testsupport::ToUtf8(reading.status) << " | " << testsupport::ToUtf8(reading.data);
}

// Wraps each query on its own, so one failure does not hide the others: an answer without a status
// still has its command number and data compared.
Reading ReadFrom(CHartXMLExtractor& reader)
{
    Reading reading;
    reading.command = Outcome([&] {
        const std::optional<BYTE> named = reader.GetCommandNumber();
        // Writes a missing command as "none", which cannot be confused with command 0.
        return named ? Number(*named) : std::u16string(u"none");
    });
    reading.status = Outcome([&] {
        const DataExchangeStatus status = reader.GetStatus();
        return Number(status.deviceStatus) + u"/" + Number(status.kind) + u"/" + Number(status.value);
    });
    reading.data = Outcome([&] { return Utf16(reader.GetByteArray()); });
    return reading;
}

// What a reader that loaded its answer gives of it; nothing more otherwise.
Reading WithTheRestIfLoaded(Reading reading, CHartXMLExtractor& reader)
{
    // Asking a reader whose load failed, or which met a communication error, would only test its
    // empty state, so the queries are skipped.
    if (reading.loaded == u"= loaded")
    {
        const Reading rest = ReadFrom(reader);
        reading.command = rest.command;
        reading.status = rest.status;
        reading.data = rest.data;
    }
    return reading;
}

// The DOM's reading: the communication-error query on the document as it
// stands, the exchange's queries on the extractor's document.
Reading ThroughTheDom(const std::u16string& text)
{
    Reading reading;
    CHartXMLExtractor reader;
    reading.loaded = Outcome([&] {
        // This document is separate from the extractor's, so the prefix in the query below is
        // resolved as the answer itself declares it. Malformed text already fails here, and that
        // failure becomes the outcome.
        IXMLDOMDocument2Ptr document = GetXMLLoader()->LoadFromString(_bstr_t(text.c_str()), false);
        if (document->selectSingleNode(u"//fdt:CommunicationError") != nullptr)
            return std::u16string(u"error");
        // Parses the text a second time, now into the extractor, whose own queries then supply the
        // rest of the reading.
        reader.LoadXML(_bstr_t(text.c_str()));
        return std::u16string(u"loaded");
    });
    return WithTheRestIfLoaded(reading, reader);
}

// The HART access's reading.
Reading AsTheExchangeReadsIt(const std::u16string& text)
{
    Reading reading;
    CHartXMLExtractor reader;
    reading.loaded = Outcome([&] {
        // The single call gives both the error verdict and the loaded answer, for which the DOM's
        // side needs a query and two loads.
        return std::u16string(reader.LoadResponse(_bstr_t(text.c_str())) == CHartXMLExtractor::Response::CommunicationError
                                  ? u"error"
                                  : u"loaded");
    });
    return WithTheRestIfLoaded(reading, reader);
}

bool ReadWithoutATree(const std::u16string& text)
{
    // The reader takes UTF-8 and returns an empty optional for a text it does not read itself,
    // whether that text is malformed or merely needs the tree.
    return CHartReplyReader::Read(testsupport::ToUtf8(text)).has_value();
}

constexpr const char16_t* kRoot =
    u"<FDT xmlns='x-schema:FDTHARTCommunicationSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml'>";

std::u16string Response(const std::u16string& body)
{
    // The inner brackets are needed: kRoot and the literal are both plain pointers and cannot be
    // added, so the literal must first be joined to body, which makes a string.
    return kRoot + (u"<DataExchangeResponse commandNumber='3' communicationReference='ref-1'>" + body +
                    u"</DataExchangeResponse></FDT>");
}

// A complete status with zero values, added to rows that test something else, so that their status
// reads without a failure.
const std::u16string kOk = u"<Status deviceStatus='0'><CommandResponse value='0'/></Status>";

// Holds no expected values: the DOM's reading of each answer is the reference. A new row therefore
// needs only its text and whether it can be read without a tree.
TEST(HartReplyReader, ReadsEveryAnswerAsTheDomsQueriesDo)
{
    const struct
    {
        const char* name;
        std::u16string text;
        // False for two kinds of row: well-formed answers the one-pass reader leaves to the tree,
        // such as those with a document type or an ampersand in the data, and texts that are no
        // well-formed document. An ampersand in an attribute that is not read does not count, so
        // that row stays true.
        bool plain; // read without a tree
    } rows[] = {
        {"data and status", Response(u"<fdt:CommunicationData byteArray='FE1A2B0507'/>" + kOk), true},
        {"communication status", Response(u"<Status deviceStatus='80'><CommunicationStatus value='2'/></Status>"),
         true},
        {"communication status beside a command response",
         Response(u"<Status deviceStatus='1'><CommandResponse value='7'/><CommunicationStatus value='2'/></Status>"),
         true},
        {"communication error", u"<FDT xmlns:fdt='x-schema:FDTDataTypesSchema.xml'><fdt:CommunicationError "
                                u"communicationError='timeout' tag='PT-101'/></FDT>",
         true},
        {"communication error, fdt bound elsewhere",
         u"<FDT xmlns:fdt='urn:other'><fdt:CommunicationError communicationError='x'/></FDT>", true},
        {"communication error without the prefix",
         u"<FDT xmlns='x-schema:FDTDataTypesSchema.xml'><CommunicationError/>" + kOk + u"</FDT>", true},
        {"communication error deep inside a response",
         Response(u"<X><Y><fdt:CommunicationError/></Y></X>" + kOk), true},
        {"the first data in document order",
         Response(u"<A byteArray='01'><B byteArray='02'/></A><fdt:CommunicationData byteArray='03'/>" + kOk), true},
        {"data in a prefixed attribute is not the data",
         Response(u"<fdt:CommunicationData fdt:byteArray='01'/><C byteArray='0A'/>" + kOk), true},
        {"data on the root", u"<FDT byteArray='AA'>" + kOk + u"</FDT>", true},
        {"no data", Response(kOk), true},
        {"empty data", Response(u"<fdt:CommunicationData byteArray=''/>" + kOk), true},
        {"no status", Response(u"<fdt:CommunicationData byteArray='01'/>"), true},
        {"status without device status", Response(u"<Status><CommandResponse value='0'/></Status>"), true},
        {"device status on the second status",
         Response(u"<Status><CommandResponse value='4'/></Status><Status deviceStatus='9'/>"), true},
        {"status without a child", Response(u"<Status deviceStatus='0'/>"), true},
        {"child without value", Response(u"<Status deviceStatus='0'><CommandResponse/></Status>"), true},
        {"a value on a child of another name first",
         Response(u"<Status deviceStatus='0'><fdt:Other value='5'/><CommandResponse value='0'/></Status>"), true},
        {"the response a grandchild of the status",
         Response(u"<Status deviceStatus='0'><X><CommandResponse value='1'/></X></Status>"), true},
        {"a grandchild's value is no child's",
         Response(u"<Status deviceStatus='0'><CommandResponse><X value='9'/></CommandResponse></Status>"), true},
        {"prefixed status", Response(u"<fdt:Status deviceStatus='2'><CommandResponse value='0'/></fdt:Status>"), true},
        {"status in no namespace", u"<FDT><Status deviceStatus='6'><CommandResponse value='8'/></Status></FDT>", true},
        {"status inside a status",
         Response(u"<Status><Status deviceStatus='3'><CommandResponse value='1'/></Status></Status>"), true},
        {"device status above a byte", Response(u"<Status deviceStatus='256'><CommandResponse value='0'/></Status>"),
         true},
        {"response code not a number", Response(u"<Status deviceStatus='0'><CommandResponse value='x'/></Status>"),
         true},
        {"negative value", Response(u"<Status deviceStatus='0'><CommandResponse value='-1'/></Status>"), true},
        {"blanks around numbers", Response(u"<Status deviceStatus=' 12 '><CommandResponse value='\t3\n'/></Status>"),
         true},
        {"another command named",
         kRoot + (u"<DataExchangeResponse commandNumber='48' communicationReference='r'>" + kOk +
                  u"</DataExchangeResponse></FDT>"),
         true},
        {"no command named", kRoot + (u"<DataExchangeResponse communicationReference='r'>" + kOk +
                                      u"</DataExchangeResponse></FDT>"),
         true},
        {"command number above a byte",
         kRoot + (u"<DataExchangeResponse commandNumber='256'>" + kOk + u"</DataExchangeResponse></FDT>"), true},
        {"prefixed response element names no command",
         u"<FDT xmlns:h='x-schema:FDTHARTCommunicationSchema.xml'><h:DataExchangeResponse commandNumber='9'>" + kOk +
             u"</h:DataExchangeResponse></FDT>",
         true},
        {"character references decoded", Response(u"<fdt:CommunicationData byteArray='&#x46;&#69;01'/>" + kOk), true},
        {"an escaped less-than", Response(u"<fdt:CommunicationData byteArray='A&lt;B'/>" + kOk), true},
        {"an ampersand in the data goes to the tree",
         Response(u"<fdt:CommunicationData byteArray='A&amp;B'/>" + kOk), false},
        {"an ampersand elsewhere is not read", Response(u"<fdt:CommunicationData tag='A&amp;B' byteArray='0B'/>" + kOk),
         true},
        {"non-ASCII data", Response(u"<fdt:CommunicationData byteArray='\u00fc\u20ac\U0001F600'/>" + kOk), true},
        {"comments, instructions, text and CDATA",
         u"<?xml version='1.0'?><!--c--><FDT><?pi x?>text<![CDATA[<Status deviceStatus='1'/>]]>" + kOk +
             u"<!--d--></FDT>",
         true},
        {"a declaration naming another encoding", u"<?xml version='1.0' encoding='UTF-16'?>" + Response(kOk), true},
        {"a byte-order mark", u"\uFEFF" + Response(kOk), true},
        {"a document type goes to the tree",
         u"<!DOCTYPE FDT [<!ENTITY e 'FF'>]><FDT><C byteArray='&e;'/>" + kOk + u"</FDT>", false},
        {"a default attribute of a document type goes to the tree",
         u"<!DOCTYPE FDT [<!ATTLIST Status deviceStatus CDATA '4'>]><FDT><Status><CommandResponse value='0'/>"
         u"</Status></FDT>",
         false},
        {"not well-formed", u"<FDT><Status deviceStatus='1'", false},
        {"an undeclared prefix", u"<FDT><x:Status deviceStatus='1'/></FDT>", false},
        {"an empty text", u"", false},
        {"no element", u"<?xml version='1.0'?>", false},
        {"two roots", u"<A/><B/>", false},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        // Failures are compared as well: a device status of 256 must fail in both readings, and
        // with the same outcome text.
        EXPECT_EQ(ThroughTheDom(row.text), AsTheExchangeReadsIt(row.text));
        // Needed beside the comparison above, because an answer that went to the tree would agree
        // with the DOM's reading as a matter of course, and the loss of the fast path would go
        // unnoticed.
        EXPECT_EQ(row.plain, ReadWithoutATree(row.text));
    }
}

// After an answer read without a tree, a query still finds the answer's
// nodes (the tree is loaded when asked), and a failed load keeps the answer.
TEST(HartReplyReader, AQueryAfterAnAnswerReadWithoutATreeSeesThatAnswer)
{
    CHartXMLExtractor reader;
    const std::u16string first = Response(u"<fdt:CommunicationData byteArray='0A'/>" + kOk);
    // Makes sure the answer really is of the plain form; otherwise the queries below would meet a
    // tree that was already loaded and the test would show nothing.
    ASSERT_TRUE(ReadWithoutATree(first));
    // Gives the reader an older tree holding FF. If the next answer left that tree in place, the
    // query after it would return FF instead of 0A.
    reader.LoadXML(_bstr_t(Response(u"<fdt:CommunicationData byteArray='FF'/>" + kOk).c_str()));
    ASSERT_EQ(CHartXMLExtractor::Response::Loaded, reader.LoadResponse(_bstr_t(first.c_str())));
    // GetNode needs a real node, so the tree must now be made from the latest answer.
    EXPECT_EQ(u"0A", Utf16(reader.GetNode(u"//@byteArray", true)->Gettext()));
    // The text breaks off inside the root's start tag. The load must fail with 526 before anything
    // of the held answer is replaced.
    EXPECT_EQ(526, testsupport::FailureCode([&] { reader.LoadResponse(u"<FDT"); }));
    EXPECT_EQ(u"0A", Utf16(reader.GetByteArray()));
    // A communication-error document keeps the answer read before it.
    EXPECT_EQ(CHartXMLExtractor::Response::CommunicationError,
              reader.LoadResponse(u"<FDT xmlns:fdt='urn:x'><fdt:CommunicationError/></FDT>"));
    EXPECT_EQ(u"0A", Utf16(reader.GetByteArray()));
    // LoadXML replaces it with its document.
    reader.LoadXML(_bstr_t(Response(u"<fdt:CommunicationData byteArray='1B'/>" + kOk).c_str()));
    // Neither the earlier one-pass result nor the tree made from it may outlive this load; either
    // would still give 0A.
    EXPECT_EQ(u"1B", Utf16(reader.GetByteArray()));
}
} // namespace
} // namespace replyreading
