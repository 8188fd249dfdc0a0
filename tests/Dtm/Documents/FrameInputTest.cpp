// Documents that the frame supplies (device types of IDtm::InitNew, of an
// identification request or of a child DTM) with missing attributes, wrong
// namespaces, or tags and ids that hold apostrophes, braces or "<": they give
// clear errors, and their texts are never spliced into a query or a fragment.
#include "DocumentsTestSupport.h"

#include "Dtm/Documents/DTMInformationDocumentImpl.h"
#include "Dtm/Documents/DeviceType.h"
#include "Dtm/Documents/XMLTagFilter_1_2.h"
#include "Framework/LanguageSupportImpl.h"
#include "Framework/XMLLoaderImpl.h"

#include <gtest/gtest.h>

using namespace doctest;

namespace
{
// Every character that would break a query literal or a spliced fragment,
// and a braced text key that a translation would replace.
const char* const kOdd = "a'b\"c<d>&e{ODD_KEY}";
// Must stay the escaped spelling of kOdd: the tests put this form into markup and expect kOdd back
// from the parsed attribute. Braces have no special meaning in XML and stay as they are.
const char* const kOddEscaped = "a&apos;b&quot;c&lt;d&gt;&amp;e{ODD_KEY}";

std::string OddDeviceType()
{
    // The element declares its own fdt prefix, so it can be parsed as a whole document.
    // subDeviceType consists of nothing but the key, and a translation would therefore replace the
    // entire value.
    return std::string("<fdt:DtmDeviceType xmlns:fdt='x-schema:FDTDataTypesSchema.xml' dtmDevTypeID='") + kOddEscaped +
           "' subDeviceType='{ODD_KEY}' manufacturerId='188'>"
           "<fdt:VersionInformation name='" +
           kOddEscaped +
           "' vendor='v' version='1' date='2008-04-03'/>"
           "<fdt:BusCategories><fdt:BusCategory busCategory='" +
           kOddEscaped + "' busCategoryName='" + kOddEscaped +
           "'>"
           "<fdt:CommunicationTypeEntry communicationType='supported'/></fdt:BusCategory></fdt:BusCategories>"
           "<fdt:DeviceIcon path='" +
           kOddEscaped +
           "'/>"
           "<fdt:DtmDocuments><fdt:DtmDocument label='" +
           kOddEscaped +
           "' documentClassification='help'>"
           "<fdt:DocumentFile file='" +
           kOddEscaped +
           "'/></fdt:DtmDocument></fdt:DtmDocuments>"
           "</fdt:DtmDeviceType>";
}
} // namespace

TEST(FrameInput, DeviceTypeWithWrongNamespaceIsRefused)
{
    FakeStatus status;
    // The name of the element is not enough, it also has to lie in the FDT data types namespace.
    // The cases are the right prefix bound to another schema, the right local name under a default
    // namespace, a prefix bound to a foreign URN, an undeclared prefix and empty text.
    for (const char* text : {"<fdt:DtmDeviceType xmlns:fdt='x-schema:OtherSchema.xml'><fdt:VersionInformation "
                             "name='n'/></fdt:DtmDeviceType>",
                             "<DtmDeviceType xmlns='x-schema:DTMParameterSchema.xml'/>",
                             "<FDT xmlns:fdt='urn:fdt'><fdt:DtmDeviceType/></FDT>",
                             "<fdt:DtmDeviceType><fdt:VersionInformation/></fdt:DtmDeviceType>", // prefix not declared
                             ""})
    {
        // The constructor itself reads the text, so a refused document never yields a usable
        // object.
        const CBaseException failure = CatchBaseException([&] { CDeviceType deviceType(_bstr_t(text), &status); });
        EXPECT_EQ(failure.GetErrorCode(), 526) << text;
    }
}

TEST(FrameInput, DeviceTypeWithMissingAttributesGivesClearErrors)
{
    UseSchemaSet("FDT1.2.1");
    FakeStatus status;
    CDeviceType deviceType(_bstr_t(u"<fdt:DtmDeviceType xmlns:fdt='x-schema:FDTDataTypesSchema.xml'>"
                                   u"<fdt:VersionInformation/><fdt:BusCategories><fdt:BusCategory/></fdt:BusCategories>"
                                   u"<fdt:DeviceIcon/><fdt:DtmDocuments><fdt:DtmDocument><fdt:DocumentFile/>"
                                   u"</fdt:DtmDocument></fdt:DtmDocuments></fdt:DtmDeviceType>"),
                           &status);
    // The kind of failure depends on the value: a missing name is a CBaseException with code 558,
    // while the missing ids below fail as standard errors when their empty text is converted to a
    // number.
    EXPECT_EQ(CatchBaseException([&] { deviceType.GetVerInfo_Name(); }).GetErrorCode(), 558);
    EXPECT_EQ(StandardErrorOf([&] { deviceType.GetManufacturerId(); }), "Input is empty");
    EXPECT_EQ(StandardErrorOf([&] { deviceType.GetDeviceTypeId(); }), "Input is empty");
    // With true passed, a missing date comes back as empty text instead of failing like the name.
    EXPECT_EQ(Utf8(deviceType.GetVerInfo_Date(true)), "");
    EXPECT_EQ(Utf8(deviceType.GetDeviceIcon(0)), "");
    // The document does hold a bus category, but one without an id; the missing id must not count
    // as a match for an empty protocol.
    EXPECT_FALSE(deviceType.HasProtocol(u""));
    LONG kind = -1;
    _bstr_t label, location, parameters;
    EXPECT_FALSE(deviceType.GetDtmDocument(0, 0, kind, label, location, parameters)); // no classification
    // A bus category without protocol id is no valid protocol.
    EXPECT_EQ(CatchBaseException([&] { deviceType.ExtractRequiredProtocols(); }).GetErrorCode(), 526);
    UseSchemaSet("");
}

TEST(FrameInput, OddCharactersSurviveEveryRoundTripAndQuery)
{
    UseSchemaSet("FDT1.2.1");
    // Gives the key a translation, so that a value translated by mistake would show "translated"
    // in place of {ODD_KEY} in the checks below.
    GetLanguageSupport()->SetText(u"ODD_KEY", u"translated");
    FakeStatus status;
    CDeviceType deviceType(_bstr_t(OddDeviceType().c_str()), &status);
    EXPECT_EQ(Utf8(deviceType.GetDtmDevTypeID()), kOdd);
    EXPECT_EQ(Utf8(deviceType.GetSubDeviceType()), "{ODD_KEY}");
    EXPECT_EQ(Utf8(deviceType.GetVerInfo_Name()), kOdd);
    EXPECT_EQ(Utf8(deviceType.GetDeviceIcon(0)), kOdd);
    EXPECT_TRUE(deviceType.HasProtocol(_bstr_t(kOdd)));
    LONG kind = -1;
    _bstr_t label, location, parameters;
    // Has to succeed before label and location are looked at, because they are filled by this
    // call.
    ASSERT_TRUE(deviceType.GetDtmDocument(0, 0, kind, label, location, parameters));
    EXPECT_EQ(Utf8(label), kOdd);
    EXPECT_EQ(Utf8(location), kOdd);

    // Persisted and read back.
    CDeviceType restored;
    restored.ReadFromXML(deviceType.WriteToXML());
    EXPECT_TRUE(restored.IsEqual(deviceType));
    EXPECT_EQ(Utf8(restored.GetDtmDevTypeID()), kOdd);

    // The protocols document carries the bus category as the DOM wrote it.
    const _bstr_t protocols = deviceType.ExtractSupportedProtocols();
    IXMLDOMDocument2Ptr parsed = GetXMLLoader()->LoadFromString(protocols, true);
    EXPECT_EQ(Utf8(parsed->selectSingleNode(u"//fdt:BusCategory/@busCategoryName")->Gettext()), kOdd);

    // Set through the setters.
    deviceType.SetDtmDevTypeID(_bstr_t(kOdd) + _bstr_t(u"2"));
    // The loaded icon was read at index 0, so a value found at index 1 must come from this call.
    deviceType.AddDeviceIcon(1, _bstr_t(kOdd));
    deviceType.SetVersionInfo(_bstr_t(kOdd), _bstr_t(kOdd), _bstr_t(kOdd), u"2008-04-03");
    EXPECT_EQ(Utf8(deviceType.GetDtmDevTypeID()), std::string(kOdd) + "2");
    EXPECT_EQ(Utf8(deviceType.GetDeviceIcon(1)), kOdd);
    EXPECT_EQ(Utf8(deviceType.GetVerInfo_Vendor()), kOdd);
    UseSchemaSet("");
}

TEST(FrameInput, InformationDocumentMatchesOddDeviceTypesWithoutQueryingForThem)
{
    CDTMInformationDocumentImpl document;
    document.LoadTemplate(u"<FDT xmlns='x-schema:DTMInformationSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml'>"
                          u"<DtmInfo><DtmDeviceTypes/></DtmInfo></FDT>");
    FakeStatus status;
    CDeviceType odd(_bstr_t(OddDeviceType().c_str()), &status);
    document.AddDeviceType(&odd);
    // The id and name hold both kinds of quotes, and an XPath literal has no escape for the quote
    // that delimits it. A search with these texts inside a query could not be written as one
    // literal, so the match has to come from comparing values.
    EXPECT_TRUE(document.ContainsDeviceType(&odd));

    // The copy in the document is not translated: it was added after loading.
    CDeviceType attached;
    ASSERT_TRUE(document.GetDeviceType(0, attached));
    EXPECT_EQ(Utf8(attached.GetSubDeviceType()), "{ODD_KEY}");
    EXPECT_EQ(Utf8(attached.GetDtmDevTypeID()), kOdd);
}

TEST(FrameInput, ReductionKeepsOddTagsAndLogsThemAsSource)
{
    FakeStatus status;
    // The filter gets the tag from the status interface as well as from the document; this one is
    // expected as the source of its log entries.
    status.tag = _bstr_t(kOdd);
    CXMLTagFilter_1_2 filter(&status);
    _bstr_t parameters((std::string("<FDT xmlns='x-schema:DTMParameterSchema.xml' "
                                    "xmlns:fdt='x-schema:FDTDataTypesSchema.xml' fdt:modifiedInDevice='0'>"
                                    "<DtmDevice fdt:tag='") +
                        kOddEscaped + "'><BusInformation fdt:busCategory='" + kOddEscaped +
                        "'><SlaveAddress slaveAddress='{1}'/></BusInformation></DtmDevice></FDT>")
                           .c_str());
    LogTail log;
    // The text is replaced in place: parameters goes in as the full document and holds the reduced
    // one afterwards.
    filter.FilterParameterDocument(parameters);
    IXMLDOMDocument2Ptr reduced = GetXMLLoader()->LoadFromString(parameters, false);
    EXPECT_EQ(Utf8(reduced->selectSingleNode(u"//DtmDevice/@fdt:tag")->Gettext()), kOdd);
    // A slave address in braces looks like a text key or a placeholder and still has to come
    // through unchanged.
    EXPECT_EQ(Utf8(reduced->selectSingleNode(u"//SlaveAddress/@slaveAddress")->Gettext()), "{1}");
    // This attribute is what the reduction takes out, while the tag and the slave address stay.
    EXPECT_TRUE(reduced->selectSingleNode(u"//BusInformation/@fdt:busCategory") == nullptr);
    const std::vector<LogEntry> entries = log.Entries();
    // With no entries the loop below would pass without checking anything.
    ASSERT_FALSE(entries.empty());
    for (const LogEntry& entry : entries)
    {
        // rfind with position 0 matches only at the start of the message, so other entries of the
        // filter may have a different source.
        if (entry.message.rfind("Removed ", 0) == 0)
        {
            EXPECT_EQ(entry.source, kOdd);
        }
    }
}
