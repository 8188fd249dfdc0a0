// Reading a device type: construction, persistence, the getters and the
// protocols documents.
#include "DocumentsTestSupport.h"

#include "Dtm/Documents/DeviceType.h"
#include "Framework/XMLLoaderImpl.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace doctest;

namespace
{
// Kept as a narrow string because the tests paste it into XML text; the case of its letters
// matters to the HasProtocol test.
const std::string kHart = "036D1498-387B-11D4-86E1-00E0987270B9";

// Both arguments go into the text unescaped, so callers pass well-formed XML with single-quoted
// attribute values. Either may be empty.
std::string DeviceTypeText(const std::string& attributes, const std::string& children)
{
    return "<fdt:DtmDeviceType xmlns:fdt='x-schema:FDTDataTypesSchema.xml' " + attributes + ">" + children +
           "</fdt:DtmDeviceType>";
}

// The getters test reads this date both as it stands and converted.
const std::string kVersion =
    "<fdt:VersionInformation name='KR70' vendor='Tarvonix' version='1.0.0' date='2008-04-03'/>";

// This goes through ReadFromXML, which leaves the object clean, unlike construction from text. A
// test can therefore check for a change without calling ResetDirty.
CDeviceType Make(const std::string& attributes, const std::string& children)
{
    CDeviceType deviceType;
    deviceType.ReadFromXML(_bstr_t(DeviceTypeText(attributes, children).c_str()));
    return deviceType;
}
} // namespace

TEST(DeviceType, DefaultConstructedIsDirtyAndEveryElementOperationFailsNotInitialized)
{
    CDeviceType deviceType;
    // An object without an element starts out dirty, and ResetDirty below works on it although the
    // element operations fail.
    EXPECT_TRUE(deviceType.IsDirty());
    LONG kind = 0;
    _bstr_t label, location, parameters;
    // Readers, setters and adders are mixed here, because each of them has to check for the
    // missing element itself. The arguments are ordinary ones, so the error can only come from the
    // missing element.
    const std::vector<std::function<void()>> operations{
        [&] { deviceType.WriteToXML(); },
        [&] { deviceType.GetNode(); },
        [&] { deviceType.GetVerInfo_Date(false); },
        [&] { deviceType.GetVerInfo_Name(); },
        [&] { deviceType.GetManufacturerId(); },
        [&] { deviceType.ExtractSupportedProtocols(); },
        [&] { deviceType.GetDeviceIcon(0); },
        [&] { deviceType.GetDtmDocument(0, 0, kind, label, location, parameters); },
        [&] { deviceType.GetCurrentDataSetFormat(); },
        [&] { deviceType.HasProtocol(u"x"); },
        [&] { deviceType.SetDtmDevTypeID(u"x"); },
        [&] { deviceType.SetVersionInfo(u"a", u"b", u"c", u"d"); },
        [&] { deviceType.AddDeviceIcon(0, u"p"); },
        [&] { deviceType.AddSupportedDataSetFormat(u"x", 0, u""); },
    };
    // The index in the message tells which operation failed, as the lambdas have no names.
    for (std::size_t i = 0; i < operations.size(); ++i)
        EXPECT_EQ(CatchBaseException(operations[i]).GetErrorCode(), 528) << "operation " << i;
    deviceType.ResetDirty();
    EXPECT_FALSE(deviceType.IsDirty());
}

TEST(DeviceType, ConstructedFromTextIsDirtyUntilReset)
{
    FakeStatus status;
    CDeviceType deviceType(_bstr_t(DeviceTypeText("", kVersion).c_str()), &status);
    EXPECT_TRUE(deviceType.IsDirty());
    EXPECT_EQ(Utf8(deviceType.GetVerInfo_Name()), "KR70");
    deviceType.ResetDirty();
    EXPECT_FALSE(deviceType.IsDirty());

    // A well-formed text without a DtmDeviceType makes the constructor throw the same code, 526,
    // as a failed ReadFromXML.
    EXPECT_EQ(CatchBaseException([&] { CDeviceType broken(_bstr_t(u"<FDT/>"), &status); }).GetErrorCode(), 526);
}

TEST(DeviceType, ReadsTheFirstDeviceTypeOfAWholeDocumentAndWritesThatElementAlone)
{
    CDeviceType deviceType;
    // A whole document is accepted as well as a bare element; the rest of it must not turn up in
    // what is written.
    deviceType.ReadFromXML(ReadText(SourcePath("tests/data/fdt/reduction/InformationDocument.xml")));
    EXPECT_FALSE(deviceType.IsDirty());
    EXPECT_EQ(Utf8(deviceType.GetVerInfo_Name()), "KR70");
    const std::string written = Utf8(deviceType.WriteToXML());
    // Searching backwards from position 0 can match only at the start, so this checks the
    // beginning of the text: no XML declaration and no outer element before it.
    EXPECT_EQ(written.rfind("<fdt:DtmDeviceType", 0), 0u) << written;
    EXPECT_EQ(written.find("KR70 Remote Seal"), std::string::npos);
    EXPECT_EQ(written.find("DtmInfo"), std::string::npos);

    // Read back from its own text.
    CDeviceType copy;
    // The written text has to declare the fdt prefix itself, although in the source the
    // declaration may stand on an outer element; otherwise it could not be read on its own.
    copy.ReadFromXML(deviceType.WriteToXML());
    EXPECT_TRUE(copy.IsEqual(deviceType));
}

TEST(DeviceType, FailedReadKeepsThePreviousElementAndDirtyFlag)
{
    CDeviceType deviceType = Make("", kVersion);
    // The setter marks the element and makes the object dirty, so a failed read that replaced the
    // element or cleared the flag would be noticed.
    deviceType.SetSubDeviceType(u"changed");
    // This text is well formed and lacks only the device type, unlike the cut-off tag further
    // down. Both fail with 526, so the code alone does not tell the two apart.
    const _bstr_t withoutDeviceType(u"<FDT xmlns:fdt='x-schema:FDTDataTypesSchema.xml'><fdt:Other/></FDT>");
    const CBaseException failure = CatchBaseException([&] { deviceType.ReadFromXML(withoutDeviceType); });
    EXPECT_EQ(failure.GetErrorCode(), 526);
    // The description carries the whole refused text, and the position names the method that
    // threw.
    EXPECT_EQ(Utf8(failure.GetDescription()), Utf8(withoutDeviceType));
    EXPECT_NE(Utf8(failure.GetPosition()).find("CDeviceType::ReadFromXML"), std::string::npos);
    EXPECT_EQ(Utf8(deviceType.GetSubDeviceType()), "changed");
    EXPECT_TRUE(deviceType.IsDirty());

    EXPECT_EQ(CatchBaseException([&] { deviceType.ReadFromXML(u"<fdt:DtmDeviceType"); }).GetErrorCode(), 526);
    EXPECT_EQ(Utf8(deviceType.GetSubDeviceType()), "changed");
}

TEST(DeviceType, VersionInformationGetters)
{
    // Without a VersionInformation element the date, version and vendor read as empty, even when
    // the date is to be converted; nothing is parsed then.
    CDeviceType without = Make("", "");
    EXPECT_EQ(Utf8(without.GetVerInfo_Date(false)), "");
    EXPECT_EQ(Utf8(without.GetVerInfo_Date(true)), "");
    EXPECT_EQ(Utf8(without.GetVerInfo_Version()), "");
    EXPECT_EQ(Utf8(without.GetVerInfo_Vendor()), "");
    // Only the name is mandatory. Its error describes the missing attribute by its path below the
    // device type.
    const CBaseException missingName = CatchBaseException([&] { without.GetVerInfo_Name(); });
    EXPECT_EQ(missingName.GetErrorCode(), 558);
    EXPECT_EQ(Utf8(missingName.GetDescription()), "fdt:VersionInformation/@name");

    CDeviceType with = Make("", kVersion);
    EXPECT_EQ(Utf8(with.GetVerInfo_Name()), "KR70");
    EXPECT_EQ(Utf8(with.GetVerInfo_Vendor()), "Tarvonix");
    EXPECT_EQ(Utf8(with.GetVerInfo_Version()), "1.0.0");
    EXPECT_EQ(Utf8(with.GetVerInfo_Date(false)), "2008-04-03");
    // With true the date is converted from 2008-04-03 to month/day/year without leading zeros;
    // with false the attribute's text is returned as it stands.
    EXPECT_EQ(Utf8(with.GetVerInfo_Date(true)), "4/3/2008");

    // A text that is not a date goes unnoticed until the conversion is asked for. It then fails
    // with _com_error and not with CBaseException, so a handler for the latter alone would miss
    // it.
    CDeviceType notADate = Make("", "<fdt:VersionInformation name='n' date='soon'/>");
    EXPECT_EQ(Utf8(notADate.GetVerInfo_Date(false)), "soon");
    EXPECT_THROW(notADate.GetVerInfo_Date(true), _com_error);
}

TEST(DeviceType, NumericGettersRefuseWhatIsNotAnUnsigned32BitNumber)
{
    struct Case
    {
        const char* attribute; // "" for none
        const char* error;     // "" for success
        ULONG value;
    };
    // A missing and an empty attribute give the same error. The limit is tested on both sides:
    // 4294967295 is the largest 32-bit value and is read, one more is out of range. "12ab" shows
    // that a number followed by other characters is refused, not cut off.
    for (const Case& c : {Case{"", "Input is empty", 0}, Case{"manufacturerId=''", "Input is empty", 0},
                          Case{"manufacturerId='-5'", "Input format is not valid", 0},
                          Case{"manufacturerId='12ab'", "Input format is not valid", 0},
                          Case{"manufacturerId='4294967296'", "Value is out of range", 0},
                          Case{"manufacturerId='4294967295'", "", 4294967295u}, Case{"manufacturerId='188'", "", 188}})
    {
        CDeviceType deviceType = Make(c.attribute, kVersion);
        EXPECT_EQ(StandardErrorOf([&] { deviceType.GetManufacturerId(); }), c.error) << c.attribute;
        // The value is compared only where success is expected, since the getter would throw again
        // in the other cases.
        if (std::string(c.error).empty())
        {
            EXPECT_EQ(deviceType.GetManufacturerId(), c.value);
        }
    }
    // The two other numeric attributes are read from one element with different values, so a
    // getter that read the wrong attribute would be noticed.
    CDeviceType ids = Make("deviceTypeId='125' dtmDevTypeIDVersion='3'", kVersion);
    EXPECT_EQ(ids.GetDeviceTypeId(), 125u);
    EXPECT_EQ(ids.GetDtmDevTypeIDVersion(), 3u);
}

TEST(DeviceType, TextAttributes)
{
    CDeviceType deviceType = Make("deviceTypeInformation='info' deviceTypeInformationPath='C:\\info.txt' "
                                  "subDeviceType='sub' dtmDevTypeID='KR70-DTM'",
                                  kVersion);
    EXPECT_EQ(Utf8(deviceType.GetDeviceTypeInformation()), "info");
    EXPECT_EQ(Utf8(deviceType.GetDeviceTypeInformationPath()), "C:\\info.txt");
    EXPECT_EQ(Utf8(deviceType.GetSubDeviceType()), "sub");
    EXPECT_EQ(Utf8(deviceType.GetDtmDevTypeID()), "KR70-DTM");
    // A missing text attribute reads as empty and does not throw, in contrast to the numeric
    // getters.
    CDeviceType empty = Make("", kVersion);
    EXPECT_EQ(Utf8(empty.GetDeviceTypeInformation()), "");
    EXPECT_EQ(Utf8(empty.GetDtmDevTypeID()), "");
}

TEST(DeviceType, DeviceIconByGraphicState)
{
    struct Case
    {
        const char* icons;
        LONG state;
        const char* path;
    };
    // A lone icon without deviceGraphicState serves every state asked for here. With a second icon
    // beside it that no longer holds: state 0 then finds nothing, although the plain icon is still
    // there.
    const char* single = "<fdt:DeviceIcon path='only'/>";
    const char* two = "<fdt:DeviceIcon path='plain'/><fdt:DeviceIcon deviceGraphicState='diagnosis' path='diag'/>";
    // A lone icon that does name a state is matched strictly: "device" answers state 0 but not
    // state 1.
    const char* singleDevice = "<fdt:DeviceIcon deviceGraphicState='device' path='dev'/>";
    // State 7 has no name and falls back to the icon without a state, giving "plain" from the
    // pair.
    for (const Case& c : {Case{single, 0, "only"}, Case{single, 1, "only"}, Case{single, 3, "only"}, Case{two, 0, ""},
                          Case{two, 1, "diag"}, Case{two, 7, "plain"}, Case{singleDevice, 0, "dev"},
                          Case{singleDevice, 1, ""}, Case{"", 0, ""}})
    {
        CDeviceType deviceType = Make("", kVersion + c.icons);
        EXPECT_EQ(Utf8(deviceType.GetDeviceIcon(c.state)), c.path) << c.icons << " state " << c.state;
    }
}

TEST(DeviceType, DeviceBitmapByGraphicState)
{
    CDeviceType deviceType =
        Make("", kVersion + "<fdt:DeviceBitmap deviceGraphicState='oem' path='oem'/><fdt:DeviceBitmap path='none'/>"
                            "<fdt:DeviceBitmap deviceGraphicState='' path='empty'/>");
    EXPECT_EQ(Utf8(deviceType.GetDeviceBitmap(2)), "oem");
    // State 3 finds the bitmap without a state attribute; the one with an empty attribute is not
    // the one returned.
    EXPECT_EQ(Utf8(deviceType.GetDeviceBitmap(3)), "none");
    // State 0 looks for "device", which none of the three has, and gets an empty path, not another
    // bitmap.
    EXPECT_EQ(Utf8(deviceType.GetDeviceBitmap(0)), "");
    // A single bitmap has no special rule.
    CDeviceType single = Make("", kVersion + "<fdt:DeviceBitmap deviceGraphicState='oem' path='oem'/>");
    EXPECT_EQ(Utf8(single.GetDeviceBitmap(0)), "");
}

TEST(DeviceType, DtmDocumentByClassificationAndLanguage)
{
    const std::string withoutLanguages =
        kVersion + "<fdt:DtmDocuments>"
                   "<fdt:DtmDocument label='Help' documentClassification='help'><fdt:DocumentUrl "
                   "url='http://h'/></fdt:DtmDocument>"
                   "<fdt:DtmDocument label='Manual' documentClassification='technicalDocumentation'>"
                   "<fdt:DocumentExe file='viewer.exe' parameters='-m'/></fdt:DtmDocument>"
                   "</fdt:DtmDocuments>";
    CDeviceType deviceType = Make("", withoutLanguages);
    LONG kind = -1;
    // The marker text shows whether the getter writes to this parameter: a URL document has no
    // parameters, and the caller's value stays.
    _bstr_t label, location, parameters(u"untouched");
    // Language 1033 is asked for, but the help document names no language, so it is still found.
    ASSERT_TRUE(deviceType.GetDtmDocument(0, 1033, kind, label, location, parameters));
    EXPECT_EQ(kind, 1);
    EXPECT_EQ(Utf8(label), "Help");
    EXPECT_EQ(Utf8(location), "http://h");
    EXPECT_EQ(Utf8(parameters), "untouched");
    // The executable has kind 2 and does set the parameters, replacing the marker.
    ASSERT_TRUE(deviceType.GetDtmDocument(1, 0, kind, label, location, parameters));
    EXPECT_EQ(kind, 2);
    EXPECT_EQ(Utf8(location), "viewer.exe");
    EXPECT_EQ(Utf8(parameters), "-m");
    EXPECT_FALSE(deviceType.GetDtmDocument(2, 0, kind, label, location, parameters));

    const std::string withLanguages =
        kVersion + "<fdt:DtmDocuments>"
                   "<fdt:DtmDocument label='Hilfe' documentClassification='help' documentLanguageId='1031'>"
                   "<fdt:DocumentFile file='de.pdf'/></fdt:DtmDocument>"
                   "<fdt:DtmDocument label='Empty' documentClassification='miscellaneous'/>"
                   "</fdt:DtmDocuments>";
    CDeviceType languages = Make("", withLanguages);
    // A document that names a language is found only by that language: 1031 matches, 1033 does
    // not, and the German text is not offered as a substitute.
    EXPECT_FALSE(languages.GetDtmDocument(0, 1033, kind, label, location, parameters));
    ASSERT_TRUE(languages.GetDtmDocument(0, 1031, kind, label, location, parameters));
    EXPECT_EQ(kind, 0);
    EXPECT_EQ(Utf8(location), "de.pdf");
    // The label is cleared so that the check below proves it was written by the next call and is
    // not left from the previous one.
    label = u"";
    // The document matches but has no file, URL or executable child, so the result is false. The
    // label has been filled by then, so output values after a false result cannot be taken as
    // unchanged.
    EXPECT_FALSE(languages.GetDtmDocument(3, 0, kind, label, location, parameters));
    EXPECT_EQ(Utf8(label), "Empty");
}

TEST(DeviceType, CurrentDataSetFormat)
{
    // A supported format stands beside the current one to show that only the current id is
    // returned.
    EXPECT_EQ(Utf8(Make("", kVersion + "<fdt:DataSetFormats><fdt:Current dataSetID='KR70-1'/>"
                                       "<fdt:Supported dataSetID='KR70-0'/></fdt:DataSetFormats>")
                       .GetCurrentDataSetFormat()),
              "KR70-1");
    // Without any DataSetFormats the id is empty, not an error.
    EXPECT_EQ(Utf8(Make("", kVersion).GetCurrentDataSetFormat()), "");
}

TEST(DeviceType, ProtocolsDocuments)
{
    UseSchemaSet("FDT1.2.1");
    // One category is only supported and the other only required, so each extracted document must
    // hold exactly one of them.
    const std::string categories =
        kVersion +
        "<fdt:BusCategories>"
        "<fdt:BusCategory busCategory='" +
        kHart +
        "' busCategoryName='HART'>"
        "<fdt:CommunicationTypeEntry communicationType='supported'/></fdt:BusCategory>"
        "<fdt:BusCategory busCategory='PROFIBUS'><fdt:CommunicationTypeEntry communicationType='required'/>"
        "</fdt:BusCategory></fdt:BusCategories>";
    CDeviceType deviceType = Make("", categories);
    const std::string supported = Utf8(deviceType.ExtractSupportedProtocols());
    // The beginning is compared literally, since the result is a document of another schema: it
    // needs the XML declaration and its own default namespace, while the categories keep the fdt
    // prefix. The validation below covers the rest.
    EXPECT_EQ(supported.rfind("<?xml version='1.0'?><FDT xmlns='x-schema:DTMProtocolsSchema.xml' "
                              "xmlns:fdt='x-schema:FDTDataTypesSchema.xml'><fdt:BusCategories>",
                              0),
              0u);
    EXPECT_NO_THROW(GetXMLLoader()->Validate(u"test", _bstr_t(supported.c_str()), true));
    EXPECT_NE(supported.find(kHart), std::string::npos);
    EXPECT_EQ(supported.find("PROFIBUS"), std::string::npos);
    const std::string required = Utf8(deviceType.ExtractRequiredProtocols());
    EXPECT_NE(required.find("PROFIBUS"), std::string::npos);
    EXPECT_EQ(required.find(kHart), std::string::npos);
    UseSchemaSet("");
}

TEST(DeviceType, BusCategoryWithoutEntryCountsAsRequiredAndKeepsTheAddedEntry)
{
    UseSchemaSet("FDT1.2.1");
    CDeviceType deviceType =
        Make("", kVersion + "<fdt:BusCategories><fdt:BusCategory busCategory='" + kHart + "'/></fdt:BusCategories>");
    // The object is already clean after the read; the reset makes the dirty check at the end
    // independent of that.
    deviceType.ResetDirty();
    // A category without an entry is not taken as supported. With no supported protocol left the
    // call throws 536 and does not return an empty document.
    EXPECT_EQ(CatchBaseException([&] { deviceType.ExtractSupportedProtocols(); }).GetErrorCode(), 536);
    // For this extraction the missing entry counts as required, and the entry is added to the
    // device type's own element, not just to the result.
    const _bstr_t required = deviceType.ExtractRequiredProtocols();
    EXPECT_EQ(
        Canonical(required),
        Canonical(_bstr_t(("<FDT xmlns='x-schema:DTMProtocolsSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml'>"
                           "<fdt:BusCategories><fdt:BusCategory busCategory='" +
                           kHart +
                           "'>"
                           "<fdt:CommunicationTypeEntry communicationType='required'/></fdt:BusCategory>"
                           "</fdt:BusCategories></FDT>")
                              .c_str())));
    // The element written afterwards contains the added entry, so a method that looks like a
    // reader has changed it.
    EXPECT_NE(Utf8(deviceType.WriteToXML()).find("communicationType=\"required\""), std::string::npos);
    // The addition does not count as a change of the device type, so extracting protocols alone
    // does not make it dirty.
    EXPECT_FALSE(deviceType.IsDirty());

    // Without any bus categories the required protocols fail with 536 as well.
    CDeviceType none = Make("", kVersion);
    EXPECT_EQ(CatchBaseException([&] { none.ExtractRequiredProtocols(); }).GetErrorCode(), 536);
    UseSchemaSet("");
}

TEST(DeviceType, HasProtocolIgnoresCaseButNotLength)
{
    CDeviceType deviceType =
        Make("", kVersion + "<fdt:BusCategories><fdt:BusCategory busCategory='" + kHart + "'/></fdt:BusCategories>");
    EXPECT_TRUE(deviceType.HasProtocol(u"036d1498-387b-11d4-86e1-00e0987270b9"));
    // One character more than the stored id must not match, as it would if only the stored length
    // were compared.
    EXPECT_FALSE(deviceType.HasProtocol(_bstr_t((kHart + "0").c_str())));
    EXPECT_FALSE(deviceType.HasProtocol(u""));
}

TEST(DeviceType, EqualityIgnoresOrderButNotValues)
{
    // a and b differ in the order of attributes and of children; c has the order of a but a
    // deviceTypeId of 3 instead of 2.
    CDeviceType a = Make("manufacturerId='1' deviceTypeId='2'",
                         kVersion + "<fdt:DeviceIcon path='a'/><fdt:DeviceBitmap path='b'/>");
    CDeviceType b = Make("deviceTypeId='2' manufacturerId='1'",
                         "<fdt:DeviceBitmap path='b'/>" + kVersion + "<fdt:DeviceIcon path='a'/>");
    CDeviceType c = Make("manufacturerId='1' deviceTypeId='3'",
                         kVersion + "<fdt:DeviceIcon path='a'/><fdt:DeviceBitmap path='b'/>");
    EXPECT_TRUE(a.IsEqual(b));
    EXPECT_FALSE(a.IsEqual(c));
    // Objects without an element can be compared without the error 528 that the element operations
    // throw: they equal each other but not one that has an element.
    CDeviceType empty1, empty2;
    EXPECT_FALSE(a.IsEqual(empty1));
    EXPECT_TRUE(empty1.IsEqual(empty2));
}

TEST(DeviceType, CopiesShareTheElementAndGetNodeIsADeepCopy)
{
    CDeviceType original = Make("", kVersion);
    original.ResetDirty();
    CDeviceType shared;
    original.CopyTo(shared);
    // The target started out dirty, as a default-constructed object does, so CopyTo must have
    // carried over the clean flag along with the element.
    EXPECT_FALSE(shared.IsDirty());
    // Both objects hold the same element, so a change through either is seen by the other. A
    // caller who needs an independent device type must not rely on CopyTo.
    shared.SetSubDeviceType(u"through the copy");
    EXPECT_EQ(Utf8(original.GetSubDeviceType()), "through the copy");

    IXMLDOMNodePtr node = original.GetNode();
    // The attribute is set on the node itself, past the setters. The original keeps its value
    // because GetNode hands out a copy with no parent.
    IXMLDOMElementPtr(node)->setAttribute(u"subDeviceType", _variant_t(u"detached"));
    EXPECT_EQ(Utf8(original.GetSubDeviceType()), "through the copy");
    EXPECT_EQ(node->GetparentNode(), nullptr);
}

TEST(DeviceType, AnElementKeptAsTextIsTheSameElementForEveryHolderOnItsNextUse)
{
    // The element alone and the first of a whole document: kept as text,
    // each holder's next use meets the element as it was, and a change
    // through one holder after that is seen by the other, also across a
    // second keeping as text.
    const struct
    {
        const char* name;
        _bstr_t text;
    } cases[] = {
        {"element alone", _bstr_t(DeviceTypeText("manufacturerId='188' deviceTypeId='125'", kVersion).c_str())},
        {"first of a document", ReadText(SourcePath("tests/data/fdt/reduction/InformationDocument.xml"))},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        CDeviceType holder;
        holder.ReadFromXML(c.text);
        CDeviceType other;
        holder.CopyTo(other);
        // The text is taken before anything is compacted, as the reference for what the other
        // holder must still see.
        const std::string written = Utf8(holder.WriteToXML());

        // Only one holder asks for the text form, but the element is shared, so it changes for
        // both. Whichever holder uses it next has to bring back one common element, not a private
        // one, or the change made below would be lost to the other.
        holder.Compact();
        EXPECT_EQ(Utf8(other.WriteToXML()), written);
        EXPECT_EQ(Utf8(holder.GetVerInfo_Name()), "KR70");
        other.SetSubDeviceType(u"changed by the other");
        EXPECT_EQ(Utf8(holder.GetSubDeviceType()), "changed by the other");

        // The second round swaps the roles: the other holder compacts and the first one makes the
        // change.
        other.Compact();
        holder.SetDeviceTypeId(126);
        EXPECT_EQ(other.GetDeviceTypeId(), 126u);
        CDeviceType fresh;
        // Reading the written text into a new object checks that the element is complete after two
        // rounds, not just the attributes looked at.
        fresh.ReadFromXML(other.WriteToXML());
        EXPECT_TRUE(fresh.IsEqual(holder));
    }
}

TEST(DeviceType, AnAttachedElementStaysInItsDocument)
{
    // The namespace manager is passed along because the XPath used to find the element has the fdt
    // prefix.
    IXMLDOMDocument2Ptr document = GetXMLLoader()->LoadFromString(
        _bstr_t(("<Outer>" + DeviceTypeText("", kVersion) + "</Outer>").c_str()), false, GetFdtCommonNamespaceManager());
    CDeviceType attached;
    attached.Attach(document, document->selectSingleNode(u"//fdt:DtmDeviceType"), nullptr);
    // Had Compact turned the attached element into text, the change below would go into a document
    // of its own and never reach the outer one.
    attached.Compact();
    attached.SetSubDeviceType(u"in place");
    EXPECT_NE(Utf8(document->Getxml()).find("subDeviceType=\"in place\""), std::string::npos) << Utf8(document->Getxml());
}

// Device types read from equal texts (every object of one device type) share
// one kept text, and a change through one of them after its next use reaches
// neither the other nor the shared text; a different text is kept apart.
TEST(DeviceType, EqualDeviceTypesKeptAsTextShareOneTextAndAChangeStaysWithItsHolder)
{
    const _bstr_t text(DeviceTypeText("manufacturerId='188' deviceTypeId='125'", kVersion).c_str());
    CDeviceType first;
    first.ReadFromXML(text);
    CDeviceType second;
    second.ReadFromXML(text);
    // Reading alone keeps no text; only Compact does.
    EXPECT_EQ(nullptr, first.KeptText());
    first.Compact();
    second.Compact();
    // Holding this pointer keeps the shared text alive for the comparisons below, even after both
    // device types have let go of it.
    const std::shared_ptr<const std::u16string> kept = first.KeptText();
    ASSERT_NE(nullptr, kept);
    // Comparing the shared pointers compares addresses, so equal contents in two separate strings
    // would fail here.
    EXPECT_EQ(kept, second.KeptText());
    // The content is copied because the pointer would still compare equal if the string behind it
    // had been changed.
    const std::u16string keptBefore = *kept;

    first.SetDeviceTypeId(126);
    EXPECT_EQ(nullptr, first.KeptText()); // parsed again, into a document of its own
    EXPECT_EQ(125u, second.GetDeviceTypeId());
    EXPECT_EQ(keptBefore, *kept);
    first.Compact();
    // With deviceTypeId 126 the text differs from the shared one, so it must be kept separately;
    // otherwise the second device type would read 126 too.
    EXPECT_NE(kept, first.KeptText());
    EXPECT_EQ(126u, first.GetDeviceTypeId());
    // A newcomer with the original text must still get 125, although a changed version of it has
    // been kept in the meantime.
    CDeviceType third;
    third.ReadFromXML(text);
    third.Compact();
    EXPECT_EQ(125u, third.GetDeviceTypeId());
}

// Objects on two threads keep the same device type as text at once: each
// meets its own element again (run under ThreadSanitizer too).
TEST(DeviceType, DeviceTypesKeptAsTextOnTwoThreadsAtOnceEachReadTheirElement)
{
    const std::string text = DeviceTypeText("manufacturerId='188' deviceTypeId='125'", kVersion);
    constexpr int kRounds = 50;
    // The threads share only the source text, which they read, and whatever the class uses
    // internally to share kept texts. Each writes its results to its own vector.
    const auto keep = [&](std::vector<ULONG>& read) {
        for (int i = 0; i < kRounds; ++i)
        {
            // A new object in each round makes the kept text be taken up and let go again and
            // again, while the other thread does the same with an equal text.
            CDeviceType deviceType;
            deviceType.ReadFromXML(_bstr_t(text.c_str()));
            deviceType.Compact();
            read.push_back(deviceType.GetDeviceTypeId());
        }
    };
    std::vector<ULONG> readFirst;
    std::vector<ULONG> readSecond;
    std::thread first([&] { keep(readFirst); });
    std::thread second([&] { keep(readSecond); });
    // Both threads must have ended before the vectors are read.
    first.join();
    second.join();
    // Comparing with 50 times 125 checks the number of rounds as well as each value read.
    EXPECT_EQ(std::vector<ULONG>(kRounds, 125u), readFirst);
    EXPECT_EQ(std::vector<ULONG>(kRounds, 125u), readSecond);
}
