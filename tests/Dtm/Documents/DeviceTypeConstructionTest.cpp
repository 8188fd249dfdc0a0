// Building a device type in place: setters and adders keep the schema's
// order of children wherever the element lives.
#include "DocumentsTestSupport.h"

#include "Dtm/Documents/DeviceType.h"
#include "Framework/XMLComparer.h"
#include "Framework/XMLLoaderImpl.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace doctest;

namespace
{
// The tests write these ids into busCategory as they stand, upper case and without braces, and the
// expected texts repeat the HART one letter for letter.
const _bstr_t kHart(u"036D1498-387B-11D4-86E1-00E0987270B9");
const _bstr_t kProfibus(u"036D1499-387B-11D4-86E1-00E0987270B9");

// Construction from text leaves the object dirty, so a test that checks the dirty flag calls
// ResetDirty first. The status matters only to the tests of SetDeviceTypeInformationFromFile; the
// others pass none.
CDeviceType Make(const std::string& children, IDTMStatus* status = nullptr)
{
    return CDeviceType(
        _bstr_t(("<fdt:DtmDeviceType xmlns:fdt='x-schema:FDTDataTypesSchema.xml'>" + children + "</fdt:DtmDeviceType>")
                    .c_str()),
        status);
}

// The qualified names of the element's children, in order.
std::vector<std::string> Children(CDeviceType& deviceType)
{
    // The names come from the written text loaded into a new document, so the order checked is the
    // order a reader of the XML would meet.
    IXMLDOMDocument2Ptr document = GetXMLLoader()->LoadFromString(deviceType.WriteToXML(), false);
    std::vector<std::string> names;
    // An element without children gives a null first child, and so an empty list. The names keep
    // their prefix, as in "fdt:BusCategories".
    for (IXMLDOMNodePtr child = document->GetdocumentElement()->GetfirstChild(); child != nullptr;
         child = child->GetnextSibling())
        names.push_back(Utf8(child->GetnodeName()));
    return names;
}

using Names = std::vector<std::string>;
} // namespace

// The adders are called out of schema order on purpose: each has to find the place of its element
// among the children already there.
TEST(DeviceTypeConstruction, BuildsTheGoldenDeviceTypeElementByElementInSchemaOrder)
{
    // The schema set is chosen before the element is built, because Validate near the end checks
    // the written text against a schema.
    UseSchemaSet("FDT1.2.1");
    CDeviceType deviceType = Make("");
    // Without this reset the dirty check after the first adder would pass even if the adder never
    // set the flag.
    deviceType.ResetDirty();
    // The current format has to come before the supported one two calls later; a supported format
    // without a current one is dropped with a log message.
    deviceType.AddCurrentDataSetFormat(u"KR70-1", u"Data set version 1");
    EXPECT_TRUE(deviceType.IsDirty());
    deviceType.AddDeviceBitmap(0, u"Images\\KR70.bmp");
    deviceType.AddSupportedDataSetFormat(u"KR70-0", 1, u"Data set version 0");
    // Classification 1 is technicalDocumentation and kind 0 a file, here for language 1033. The
    // later call adds a help document (0) with language 0, meaning no language, and kind 1, a URL.
    deviceType.AddDtmDocument(1, 1033, 0, u"Manual", u"Docs\\KR70_en.pdf", u"");
    deviceType.AddDeviceIcon(3, u"Images\\KR70.ico");
    // Type 2 gives the category two entries, supported and required, as the BusCategories test
    // spells out.
    deviceType.AddBusCategory(kHart, u"HART", 2);
    deviceType.AddDtmDocument(0, 0, 1, u"Web", u"http://www.example.com/kr70", u"");
    deviceType.AddDeviceIcon(1, u"Images\\KR70_diagnosis.ico");
    deviceType.AddBusCategory(kProfibus, u"Profibus", 1);
    deviceType.SetVersionInfo(u"KR70", u"Tarvonix", u"1.0.0", u"2008-04-03");
    deviceType.SetDeviceTypeInformationFromString(u"KR70 HART pressure transmitter");
    deviceType.SetSubDeviceType(u"KR70-S");
    deviceType.SetDeviceTypeId(125);
    deviceType.SetDtmDevTypeID(u"KR70-DTM");
    deviceType.SetDtmDevTypeIDVersion(2);

    const _bstr_t golden = ReadText(FixturePath("BuiltDeviceType.xml"));
    EXPECT_EQ(Canonical(deviceType.WriteToXML()), Canonical(golden));
    CDeviceType expected(golden, nullptr);
    // IsEqual accepts children in another order, so on its own it would not show a misplaced
    // child; the text comparison and the validation stand beside it for that.
    EXPECT_TRUE(deviceType.IsEqual(expected));
    EXPECT_NO_THROW(GetXMLLoader()->Validate(u"built device type", deviceType.WriteToXML(), true));
    EXPECT_EQ(deviceType.GetDtmDevTypeIDVersion(), 2u);
    UseSchemaSet("");
}

TEST(DeviceTypeConstruction, VersionInformationGoesFirstAndIsOverwrittenInPlace)
{
    // A later sibling is already there, so appending the version information would put it in the
    // wrong place.
    CDeviceType deviceType = Make("<fdt:BusCategories/>");
    deviceType.SetVersionInfo(u"a", u"b", u"c", u"d");
    // The second call must reuse the element of the first: a second VersionInformation would show
    // up in the list of children.
    deviceType.SetVersionInfo(u"KR70", u"", u"2.0", u"2009-01-01");
    EXPECT_EQ(Children(deviceType), (Names{"fdt:VersionInformation", "fdt:BusCategories"}));
    EXPECT_EQ(Utf8(deviceType.GetVerInfo_Name()), "KR70");
    EXPECT_EQ(Utf8(deviceType.GetVerInfo_Vendor()), "");
    // The getter returns an empty text for a missing vendor too, so only the written text shows
    // that "b" was replaced by an empty attribute and not removed.
    EXPECT_NE(Utf8(deviceType.WriteToXML()).find("vendor=\"\""), std::string::npos);
    EXPECT_EQ(Utf8(deviceType.GetVerInfo_Version()), "2.0");
}

TEST(DeviceTypeConstruction, DeviceIcons)
{
    // State 3 is written without deviceGraphicState. Adding it twice leaves one icon with the
    // later path.
    CDeviceType plain = Make("");
    plain.AddDeviceIcon(3, u"first");
    plain.AddDeviceIcon(3, u"second");
    EXPECT_EQ(Canonical(plain.WriteToXML()),
              Canonical(_bstr_t(u"<fdt:DtmDeviceType xmlns:fdt='x-schema:FDTDataTypesSchema.xml'>"
                                u"<fdt:DeviceIcon path='second'/></fdt:DtmDeviceType>")));

    // Icons with a state are not replaced, and each new one goes before those already there:
    // older, then newer/older, then unknown/newer/older. State 5 has no name and is written as an
    // empty attribute.
    CDeviceType device = Make("");
    device.AddDeviceIcon(0, u"older");
    device.AddDeviceIcon(0, u"newer");
    device.AddDeviceIcon(5, u"unknown");
    EXPECT_EQ(Canonical(device.WriteToXML()),
              Canonical(_bstr_t(u"<fdt:DtmDeviceType xmlns:fdt='x-schema:FDTDataTypesSchema.xml'>"
                                u"<fdt:DeviceIcon deviceGraphicState='' path='unknown'/>"
                                u"<fdt:DeviceIcon deviceGraphicState='device' path='newer'/>"
                                u"<fdt:DeviceIcon deviceGraphicState='device' path='older'/></fdt:DtmDeviceType>")));
}

TEST(DeviceTypeConstruction, BitmapsGoBetweenTheirNeighbours)
{
    // One neighbour belongs before the bitmap and one after it, so neither prepending nor
    // appending gives the expected order.
    CDeviceType deviceType =
        Make("<fdt:VersionInformation name='n'/><fdt:DataSetFormats><fdt:Current dataSetID='1'/></fdt:DataSetFormats>");
    deviceType.AddDeviceBitmap(3, u"b");
    EXPECT_EQ(Children(deviceType), (Names{"fdt:VersionInformation", "fdt:DeviceBitmap", "fdt:DataSetFormats"}));
    // For a bitmap, state 3 writes an empty attribute, whereas for an icon it leaves the attribute
    // out.
    EXPECT_NE(Utf8(deviceType.WriteToXML()).find("deviceGraphicState=\"\""), std::string::npos);
}

TEST(DeviceTypeConstruction, DtmDocuments)
{
    CDeviceType deviceType = Make("<fdt:VersionInformation name='n'/>");
    deviceType.AddDtmDocument(3, 0, 2, u"Tool", u"tool.exe", u"-x");
    // Language 0 stands for no language and must not be written as a documentLanguageId of 0.
    EXPECT_EQ(Utf8(deviceType.WriteToXML()).find("documentLanguageId"), std::string::npos);
    // No document kind is -1, so the check for 2 below proves that the getter set it.
    LONG kind = -1;
    _bstr_t label, location, parameters;
    ASSERT_TRUE(deviceType.GetDtmDocument(3, 0, kind, label, location, parameters));
    EXPECT_EQ(kind, 2);
    EXPECT_EQ(Utf8(parameters), "-x");

    CDeviceType refused = Make("<fdt:VersionInformation name='n'/>");
    refused.ResetDirty();
    const std::string before = Utf8(refused.WriteToXML());
    // Kinds 0 to 2 are file, URL and executable; 3 has no element to go into. The refusal must
    // come before the first change, or a half-built DtmDocument would stay behind, which the next
    // two checks would show.
    EXPECT_THROW(refused.AddDtmDocument(0, 0, 3, u"Bad", u"x", u""), _com_error);
    EXPECT_EQ(Utf8(refused.WriteToXML()), before);
    EXPECT_FALSE(refused.IsDirty());
}

TEST(DeviceTypeConstruction, BusCategories)
{
    CDeviceType deviceType = Make("<fdt:VersionInformation name='n'/>");
    // Type 5 adds a category without any CommunicationTypeEntry. An empty name leaves
    // busCategoryName out, and HART, added later, ends up before NONE.
    deviceType.AddBusCategory(u"NONE", u"", 5);
    deviceType.AddBusCategory(kHart, u"", 2);
    EXPECT_EQ(Canonical(deviceType.WriteToXML()),
              Canonical(_bstr_t(u"<fdt:DtmDeviceType xmlns:fdt='x-schema:FDTDataTypesSchema.xml'>"
                                u"<fdt:VersionInformation name='n'/><fdt:BusCategories>"
                                u"<fdt:BusCategory busCategory='036D1498-387B-11D4-86E1-00E0987270B9'>"
                                u"<fdt:CommunicationTypeEntry communicationType='supported'/>"
                                u"<fdt:CommunicationTypeEntry communicationType='required'/></fdt:BusCategory>"
                                u"<fdt:BusCategory busCategory='NONE'/></fdt:BusCategories></fdt:DtmDeviceType>")));
}

TEST(DeviceTypeConstruction, DataSetFormats)
{
    CDeviceType deviceType = Make("<fdt:VersionInformation name='n'/>");
    deviceType.ResetDirty();
    const std::string before = Utf8(deviceType.WriteToXML());
    LogTail log;
    // Without a current format the call changes nothing and does not throw; the log message is the
    // caller's only sign of it.
    deviceType.AddSupportedDataSetFormat(u"old", 0, u"");
    EXPECT_EQ(Utf8(deviceType.WriteToXML()), before);
    EXPECT_FALSE(deviceType.IsDirty());
    EXPECT_EQ(log.Messages(1), std::vector<std::string>{"You should call CDeviceType::AddCurrentDataSetFormat first."});

    deviceType.AddCurrentDataSetFormat(u"v1", u"");
    deviceType.AddSupportedDataSetFormat(u"v0", 0, u"");
    // A second current format overwrites the first, so v1 disappears, while the supported v0 stays
    // behind it. Level 0 is written as "full".
    deviceType.AddCurrentDataSetFormat(u"v2", u"");
    EXPECT_EQ(Utf8(deviceType.GetCurrentDataSetFormat()), "v2");
    EXPECT_EQ(Canonical(deviceType.WriteToXML()),
              Canonical(_bstr_t(u"<fdt:DtmDeviceType xmlns:fdt='x-schema:FDTDataTypesSchema.xml'>"
                                u"<fdt:VersionInformation name='n'/><fdt:DataSetFormats>"
                                u"<fdt:Current dataSetID='v2' description=''/>"
                                u"<fdt:Supported dataSetID='v0' levelOfSupport='full' description=''/>"
                                u"</fdt:DataSetFormats></fdt:DtmDeviceType>")));
}

TEST(DeviceTypeConstruction, DeviceTypeInformationFromFile)
{
    TempFolder folder;
    // The fdt121 flag decides whether the path of the file is stored beside its text.
    FakeStatus fdt121;
    fdt121.fdt121 = true;
    FakeStatus fdt12;

    {
        CDeviceType deviceType = Make("", &fdt121);
        deviceType.ResetDirty();
        LogTail log;
        // A missing file is logged, not thrown, and leaves the element and its dirty flag as they
        // were.
        deviceType.SetDeviceTypeInformationFromFile(_bstr_t(folder.File("missing.txt").c_str()));
        EXPECT_FALSE(deviceType.IsDirty());
        EXPECT_EQ(Utf8(deviceType.GetDeviceTypeInformationPath()), "");
        bool logged = false;
        // Other entries may be logged along the way, so one level 1 entry whose position starts
        // with the method's name is enough.
        for (const LogEntry& entry : log.Entries())
            logged = logged ||
                     (entry.level == 1 && entry.position.find("CDeviceType::SetDeviceTypeInformationFromFile") == 0);
        EXPECT_TRUE(logged) << log.Text();
    }
    {
        const std::string empty = folder.File("empty.txt");
        WriteFile(empty, "");
        CDeviceType deviceType = Make("", &fdt121);
        // An empty file still counts as read: its path is stored, but no deviceTypeInformation
        // attribute is written.
        deviceType.SetDeviceTypeInformationFromFile(_bstr_t(empty.c_str()));
        EXPECT_EQ(Utf8(deviceType.GetDeviceTypeInformationPath()), empty);
        EXPECT_EQ(Utf8(deviceType.WriteToXML()).find("deviceTypeInformation="), std::string::npos);
    }
    {
        const std::string text = folder.File("info.txt");
        // The three escaped bytes are an en dash in UTF-8. Getting them back unchanged shows that
        // the file is decoded as UTF-8, and that the line break survives.
        WriteFile(text, "KR70 \xE2\x80\x93 pressure\ntransmitter");
        CDeviceType deviceType = Make("", &fdt12);
        deviceType.SetDeviceTypeInformationFromFile(_bstr_t(text.c_str()));
        EXPECT_EQ(Utf8(deviceType.GetDeviceTypeInformation()), "KR70 \xE2\x80\x93 pressure\ntransmitter");
        EXPECT_EQ(Utf8(deviceType.GetDeviceTypeInformationPath()), "");

        // A device type without a status behaves like one whose fdt121 flag is off: no path is
        // stored.
        CDeviceType noStatus = Make("");
        noStatus.SetDeviceTypeInformationFromFile(_bstr_t(text.c_str()));
        EXPECT_EQ(Utf8(noStatus.GetDeviceTypeInformationPath()), "");
    }
    {
        // A file far larger than any device-type information is not taken.
        const std::string huge = folder.File("huge.txt");
        // One byte is written and the file is then stretched to one byte over the limit, the
        // smallest size that must be refused, without writing the content out.
        WriteFile(huge, "x");
        std::filesystem::resize_file(huge, CDeviceType::kMaxInformationFileSize + 1);
        CDeviceType deviceType = Make("", &fdt121);
        deviceType.ResetDirty();
        LogTail log;
        deviceType.SetDeviceTypeInformationFromFile(_bstr_t(huge.c_str()));
        EXPECT_FALSE(deviceType.IsDirty());
        EXPECT_EQ(Utf8(deviceType.GetDeviceTypeInformationPath()), "");
        EXPECT_EQ(log.Messages(1).size(), 1u) << log.Text();
    }
}

TEST(DeviceTypeConstruction, NegativeDtmDevTypeIDVersionIsRefusedSoThatItStaysReadable)
{
    CDeviceType deviceType = Make("");
    deviceType.SetDtmDevTypeIDVersion(4);
    deviceType.ResetDirty();
    LogTail log;
    // The getter returns an unsigned number, and such getters refuse a text with a minus sign, so
    // a stored -1 could be written but not read back. The setter keeps the 4 and logs instead.
    deviceType.SetDtmDevTypeIDVersion(-1);
    EXPECT_EQ(deviceType.GetDtmDevTypeIDVersion(), 4u);
    EXPECT_FALSE(deviceType.IsDirty());
    EXPECT_EQ(log.Messages(1).size(), 1u) << log.Text();
}
