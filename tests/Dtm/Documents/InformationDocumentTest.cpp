/*
 * Exercises the DTM information document: a template is loaded, changed through the document's
 * methods and read back as XML, as device types or as a list of names. Loading comes first,
 * because the calls that need a document fail with 528, 549 or 551 without one. Device types pass
 * in two ways: adding one stores a copy, while getting one attaches the caller's object to the
 * node in the document, so that its changes appear there. The status provider decides whether
 * release and build belong to the FDT version, and the language table current at loading decides
 * how text keys are replaced.
 */
#include "DocumentsTestSupport.h"

#include "Dtm/Documents/DTMInformationDocumentImpl.h"
#include "Dtm/Documents/DeviceType.h"
#include "Dtm/Documents/DTMInformationDocumentFactory.h"
#include "Framework/LanguageSupportImpl.h"
#include "Framework/Threading/ThreadContext.h"
#include "Framework/XMLLoaderImpl.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace doctest;

namespace
{
// Elements without a prefix fall into the information schema's namespace and those with fdt into
// the data types'. FDT is left open for the callers to complete.
const std::string kHead = "<FDT xmlns='x-schema:DTMInformationSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml'>";

// A branding template as the DTM's information file gives it.
_bstr_t Template(const std::string& dtmInfo, const std::string& deviceTypes = "")
{
    // DtmDeviceTypes is written even when it is empty, because AddDeviceType needs it as parent.
    // Tests that want it missing build their text from kHead instead.
    return _bstr_t(
        (kHead + "<DtmInfo>" + dtmInfo + "<DtmDeviceTypes>" + deviceTypes + "</DtmDeviceTypes></DtmInfo></FDT>")
            .c_str());
}

std::string DeviceTypeElement(const char* name, const char* dtmDevTypeID)
{
    // The two parameters are the values ContainsDeviceType compares; the rest is fixed. The fdt
    // prefix is not declared here, so the element can only be parsed inside a parent that declares
    // it.
    return std::string("<fdt:DtmDeviceType manufacturerId='188' dtmDevTypeID='") + dtmDevTypeID +
           "'><fdt:VersionInformation name='" + name +
           "' vendor='Tarvonix' version='1' date='2008-04-03'/>"
           "</fdt:DtmDeviceType>";
}

CDeviceType DeviceTypeOf(const std::string& element)
{
    // The surrounding FDT element supplies the fdt namespace declaration. It also means that the
    // constructor has to find the device type below the root, not only as the root itself.
    return CDeviceType(_bstr_t(("<FDT xmlns:fdt='x-schema:FDTDataTypesSchema.xml'>" + element + "</FDT>").c_str()),
                       nullptr);
}

// Both elements must be present for the version setters to have something to fill: SetFdtVersion,
// for one, writes nothing when FDTVersion is missing.
const std::string kVersionElements = "<FDTVersion major='1' minor='2'/>"
                                     "<fdt:VersionInformation name='' vendor='' version='' date=''/>";
} // namespace

TEST(InformationDocument, BuildsTheGoldenInformationDocument)
{
    UseSchemaSet("FDT1.2.1");
    FakeStatus status;
    // Without this only major and minor would be written, and the release 1 and build 0 set below
    // would not reach the document.
    status.fdt121 = true;
    CDTMInformationDocumentImpl document;
    document.SetStatusProvider(&status);
    document.LoadTemplate(Template(kVersionElements));
    document.SetFdtVersion(1, 2, 1, 0);
    document.SetVersionInformation(u"KR70 DTM", u"Tarvonix", u"1.0.0", u"2008-04-03");
    document.AddSchemaPath(u"036D1498-387B-11D4-86E1-00E0987270B9", u"036D1498-387B-11D4-86E1-00E0987270B9");

    // The two device types of the golden document, the first read from the
    // FDT 1.2.1 golden itself, the second built here.
    CDeviceType first;
    // The text is a whole information document with two device types; the first of them is taken.
    first.ReadFromXML(ReadText(SourcePath("tests/data/fdt/reduction/InformationDocument.xml")));
    CDeviceType second = DeviceTypeOf("<fdt:DtmDeviceType manufacturerId='188' deviceTypeId='126' "
                                      "classificationId='controlValve'/>");
    // The element above has no VersionInformation, so this call has to create it.
    second.SetVersionInfo(u"KR70 Remote Seal", u"Tarvonix", u"1.0.0", u"2008-04-03");
    second.AddCurrentDataSetFormat(u"KR70-1", u"");
    // Device types are appended in the order of the calls, which therefore has to be that of the
    // golden document.
    document.AddDeviceType(&first);
    document.AddDeviceType(&second);

    const _bstr_t xml = document.GetXML();
    EXPECT_EQ(Canonical(xml), Canonical(ReadText(SourcePath("tests/data/fdt/reduction/InformationDocument.xml"))));
    EXPECT_NO_THROW(GetXMLLoader()->Validate(u"information document", xml, true));
    UseSchemaSet("");
}

TEST(InformationDocument, SchemaPathsAreCreatedAfterTheVersionElementsNewestFirst)
{
    CDTMInformationDocumentImpl document;
    document.LoadTemplate(Template(kVersionElements));
    // The first path also creates the DtmSchemaPaths element, after the version elements and
    // before DtmDeviceTypes. The second path, B, is then put in front of A.
    document.AddSchemaPath(u"A", u"a-path");
    document.AddSchemaPath(u"B", u"b-path");
    EXPECT_EQ(Canonical(document.GetXML()),
              Canonical(Template(kVersionElements + "<DtmSchemaPaths>"
                                                    "<DtmSchemaPath fdt:busCategory='B' fdt:path='b-path'/>"
                                                    "<DtmSchemaPath fdt:busCategory='A' fdt:path='a-path'/>"
                                                    "</DtmSchemaPaths>")));

    CDTMInformationDocumentImpl withoutDtmInfo;
    // Loads without complaint although DtmInfo is missing; the failure comes only when a path
    // needs it as parent.
    withoutDtmInfo.LoadTemplate(_bstr_t((kHead + "</FDT>").c_str()));
    EXPECT_EQ(CatchBaseException([&] { withoutDtmInfo.AddSchemaPath(u"A", u"a"); }).GetErrorCode(), 549);
}

TEST(InformationDocument, FdtVersionFollowsTheFramesVersion)
{
    // All four parts are 9, so a part that a later call leaves alone can be told from one that it
    // writes.
    const _bstr_t full = Template("<FDTVersion major='9' minor='9' release='9' build='9'/>");
    FakeStatus status;
    CDTMInformationDocumentImpl document;
    document.SetStatusProvider(&status);
    document.LoadTemplate(full);

    status.fdt121 = false;
    // Release and build start at 5 to show that the call sets them to 0 when the frame is not FDT
    // 1.2.1, rather than leaving them untouched.
    ULONG major = 0, minor = 0, release = 5, build = 5;
    document.GetFdtVersion(major, minor, release, build);
    EXPECT_EQ((std::vector<ULONG>{major, minor, release, build}), (std::vector<ULONG>{9, 9, 0, 0}));
    // The status still says that the frame is not FDT 1.2.1, so only 1 and 2 are stored and the 3
    // and 4 are dropped.
    document.SetFdtVersion(1, 2, 3, 4);
    // Switching the status shows what the document really holds: 1, 2 and the old 9, 9.
    status.fdt121 = true;
    document.GetFdtVersion(major, minor, release, build);
    EXPECT_EQ((std::vector<ULONG>{major, minor, release, build}), (std::vector<ULONG>{1, 2, 9, 9}));
    document.SetFdtVersion(1, 2, 1, 7);
    document.GetFdtVersion(major, minor, release, build);
    EXPECT_EQ((std::vector<ULONG>{major, minor, release, build}), (std::vector<ULONG>{1, 2, 1, 7}));

    // Without FDTVersion nothing is written.
    CDTMInformationDocumentImpl without;
    without.SetStatusProvider(&status);
    without.LoadTemplate(Template(""));
    // The setter does not create a missing FDTVersion, and it does not fail either.
    without.SetFdtVersion(1, 2, 1, 0);
    EXPECT_EQ(Utf8(without.GetXML()).find("FDTVersion"), std::string::npos);
}

TEST(InformationDocument, FdtVersionWithoutMinorFailsAfterMajorIsRead)
{
    FakeStatus status;
    CDTMInformationDocumentImpl document;
    document.SetStatusProvider(&status);
    document.LoadTemplate(Template("<FDTVersion major='1'/>"));
    // The parts are read one after the other straight into the arguments. Major has become 1 by
    // the time the missing minor fails, and 77 shows that minor was not touched; a caller must not
    // rely on its old values after a failure.
    ULONG major = 0, minor = 77, release = 0, build = 0;
    const CBaseException failure = CatchBaseException([&] { document.GetFdtVersion(major, minor, release, build); });
    EXPECT_EQ(failure.GetErrorCode(), 550);
    EXPECT_EQ(Utf8(failure.GetDescription()), "Input is empty");
    EXPECT_EQ(major, 1u);
    EXPECT_EQ(minor, 77u);

    // The parts are unsigned, so -1 is refused as badly formatted instead of wrapping round to a
    // large number.
    document.LoadTemplate(Template("<FDTVersion major='-1' minor='2'/>"));
    EXPECT_EQ(Utf8(CatchBaseException([&] { document.GetFdtVersion(major, minor, release, build); }).GetDescription()),
              "Input format is not valid");
}

TEST(InformationDocument, GetDeviceTypeAttachesInPlaceCountingFromZero)
{
    FakeStatus status;
    status.fdt121 = true;
    CDTMInformationDocumentImpl document;
    document.SetStatusProvider(&status);
    document.LoadTemplate(Template("", DeviceTypeElement("First", "A") + DeviceTypeElement("Second", "B")));
    ASSERT_EQ(document.GetDeviceTypeCount(), 2);

    CDeviceType attached;
    ASSERT_TRUE(document.GetDeviceType(0, attached));
    EXPECT_EQ(Utf8(attached.GetVerInfo_Name()), "First");
    // Attaching is not a change, so the object starts clean even though it now refers to a node of
    // the document.
    EXPECT_FALSE(attached.IsDirty());
    // The icon is added through the attached object alone, and it appears in the document's XML
    // because both share the same node.
    attached.AddDeviceIcon(3, u"icon.ico");
    EXPECT_NE(Utf8(document.GetXML()).find("icon.ico"), std::string::npos);

    CDeviceType untouched = DeviceTypeOf(DeviceTypeElement("Mine", "M"));
    // With two device types the valid indexes are 0 and 1. Both 2 and -1 are answered with false,
    // and the object passed in keeps its former content, here the name Mine.
    EXPECT_FALSE(document.GetDeviceType(2, untouched));
    EXPECT_FALSE(document.GetDeviceType(-1, untouched));
    EXPECT_EQ(Utf8(untouched.GetVerInfo_Name()), "Mine");
    // An object that already holds a device type can be attached; it then shows the document's
    // node instead of its own.
    ASSERT_TRUE(document.GetDeviceType(1, untouched));
    EXPECT_EQ(Utf8(untouched.GetVerInfo_Name()), "Second");
}

TEST(InformationDocument, ContainsDeviceTypeComparesIdAndNameExactly)
{
    CDTMInformationDocumentImpl document;
    document.LoadTemplate(Template("", DeviceTypeElement("KR70", "KR70-DTM")));
    CDeviceType same = DeviceTypeOf(DeviceTypeElement("KR70", "KR70-DTM"));
    // Only the case of the name differs, which is enough for no match.
    CDeviceType otherCase = DeviceTypeOf(DeviceTypeElement("kr70", "KR70-DTM"));
    CDeviceType otherId = DeviceTypeOf(DeviceTypeElement("KR70", "KR71-DTM"));
    EXPECT_TRUE(document.ContainsDeviceType(&same));
    EXPECT_FALSE(document.ContainsDeviceType(&otherCase));
    EXPECT_FALSE(document.ContainsDeviceType(&otherId));
    // A null device type is simply not contained; it is no error.
    EXPECT_FALSE(document.ContainsDeviceType(nullptr));

    CDTMInformationDocumentImpl empty;
    empty.LoadTemplate(Template(""));
    EXPECT_FALSE(empty.ContainsDeviceType(&same));
}

TEST(InformationDocument, AddDeviceTypeAppendsACopy)
{
    CDTMInformationDocumentImpl document;
    document.LoadTemplate(Template(""));
    const std::string before = Utf8(document.GetXML());
    // Null is ignored, and the XML stays exactly as it was.
    document.AddDeviceType(nullptr);
    EXPECT_EQ(Utf8(document.GetXML()), before);

    CDeviceType deviceType = DeviceTypeOf(DeviceTypeElement("KR70", "KR70-DTM"));
    document.AddDeviceType(&deviceType);
    // Changes the caller's object after it was added. The text must not appear in the document,
    // which proves that a copy was stored.
    deviceType.SetSubDeviceType(u"later");
    EXPECT_EQ(document.GetDeviceTypeCount(), 1);
    // Still a match although the two now differ in the sub device type, since only id and name are
    // compared.
    EXPECT_TRUE(document.ContainsDeviceType(&deviceType));
    EXPECT_EQ(Utf8(document.GetXML()).find("later"), std::string::npos);

    CDTMInformationDocumentImpl noDeviceTypes;
    // DtmInfo is there but DtmDeviceTypes is not. Unlike DtmSchemaPaths, this list is not created
    // on demand, so adding fails.
    noDeviceTypes.LoadTemplate(_bstr_t((kHead + "<DtmInfo/></FDT>").c_str()));
    EXPECT_EQ(CatchBaseException([&] { noDeviceTypes.AddDeviceType(&deviceType); }).GetErrorCode(), 549);
}

TEST(InformationDocument, WithoutDocument)
{
    CDTMInformationDocumentImpl document;
    EXPECT_EQ(CatchBaseException([&] { document.GetXML(); }).GetErrorCode(), 528);
    // Asking for the DOM is the one access here that does not throw without a document; callers
    // get null and have to check for it.
    EXPECT_TRUE(document.GetDocument() == nullptr);
    ULONG a = 0, b = 0, c = 0, d = 0;
    EXPECT_EQ(CatchBaseException([&] { document.GetFdtVersion(a, b, c, d); }).GetErrorCode(), 551);
    EXPECT_EQ(CatchBaseException([&] { document.SetVersionInformation(u"", u"", u"", u""); }).GetErrorCode(), 551);
    EXPECT_EQ(CatchBaseException([&] { document.GetDeviceTypeCount(); }).GetErrorCode(), 549);

    // A failed load leaves no document either.
    document.LoadTemplate(Template(""));
    EXPECT_EQ(CatchBaseException([&] { document.LoadTemplate(u"<FDT>"); }).GetErrorCode(), 526);
    EXPECT_TRUE(document.GetDocument() == nullptr);
}

TEST(InformationDocument, LoadingTranslatesBracedTextKeys)
{
    // The text must be in the table before the load, because that is when keys are replaced.
    GetLanguageSupport()->SetText(u"KR70_DTM_NAME", u"KR70 DTM");
    TempFolder folder;
    const std::string file = folder.File("DTMInfo.xml");
    // Three cases of braces: a known key becomes its text, a lone opening brace stays as it is,
    // and an empty key turns into "##".
    WriteFile(file,
              Utf8(Template("<fdt:VersionInformation name='{KR70_DTM_NAME}' vendor='{' version='{}' date='x'/>")));
    CDTMInformationDocumentImpl document;
    document.LoadTemplateFromFile(_bstr_t(file.c_str()));
    IXMLDOMDocument2Ptr dom = document.GetDocument();
    EXPECT_EQ(Utf8(dom->selectSingleNode(u"//fdt:VersionInformation/@name")->Gettext()), "KR70 DTM");
    EXPECT_EQ(Utf8(dom->selectSingleNode(u"//fdt:VersionInformation/@vendor")->Gettext()), "{");
    EXPECT_EQ(Utf8(dom->selectSingleNode(u"//fdt:VersionInformation/@version")->Gettext()), "##");
}

TEST(InformationDocument, FrameworkFactoryMakesInstancesOnceInstalled)
{
    // Has to run before the create call, which gets its instances from the installed factory.
    InstallDTMInformationDocumentFactory();
    // The caller owns the new object and deletes it, here through the unique_ptr.
    std::unique_ptr<CDTMInformationDocument> document(CreateDTMInformationDocument());
    ASSERT_TRUE(document != nullptr);
    document->LoadTemplate(Template("", DeviceTypeElement("KR70", "A")));
    EXPECT_EQ(document->GetDeviceTypeCount(), 1);
}

namespace
{
// The names a freshly loaded template shows through its device types.
std::vector<std::string> NamesReadOneByOne(const _bstr_t& xml)
{
    // Loads the template on its own, so the keys are translated with the language table that is
    // current at the time of this call.
    CDTMInformationDocumentImpl document;
    document.LoadTemplate(xml);
    std::vector<std::string> names;
    for (int index = 0; index < document.GetDeviceTypeCount(); ++index)
    {
        CDeviceType deviceType;
        if (document.GetDeviceType(index, deviceType))
            names.push_back(Utf8(deviceType.GetVerInfo_Name()));
    }
    return names;
}

// The list is used without a check, so callers first have to make sure that it is not null, which
// is how GetDeviceTypeNames reports an unreadable name.
std::vector<std::string> Names(const std::shared_ptr<const std::vector<std::u16string>>& names)
{
    std::vector<std::string> shown;
    for (const std::u16string& name : *names)
        shown.push_back(Utf8(_bstr_t(name.c_str())));
    return shown;
}
} // namespace

TEST(InformationDocument, DeviceTypeNamesAreThoseOfTheLoadedTemplateInEachObjectsLanguage)
{
    // Three objects' tables (English, German, one with a text set by hand)
    // ask in turns, twice each, for the names of a template whose first
    // device type is named by a text key: each gets its own names, the
    // second time as the first, the same as the loaded template shows.
    const _bstr_t languages(
        u"<root><languages><language lcid='1033' code='en'/><language lcid='1031' code='de'/></languages>"
        u"<Text key='KR70_DEVICE_NAME'><locale code='en'>KR70 transmitter</locale>"
        u"<locale code='de'>KR70 Messumformer</locale></Text></root>");
    auto english = std::make_shared<CLanguageSupportImpl>();
    // The language is chosen by its lcid given as text: 1033 leads to the code en, and the locale
    // entries with that code supply the texts.
    english->SetLanguageFromString(languages, u"1033", false);
    auto german = std::make_shared<CLanguageSupportImpl>();
    german->SetLanguageFromString(languages, u"1031", false);
    auto byHand = std::make_shared<CLanguageSupportImpl>();
    byHand->SetText(u"KR70_DEVICE_NAME", u"typed by hand");
    // The first name depends on the language, the second is plain text and must be the same for
    // each table.
    const _bstr_t xml = Template("", DeviceTypeElement("{KR70_DEVICE_NAME}", "A") + DeviceTypeElement("KR71", "B"));

    // The order matters: the same XML is asked for with another table each time. If names were
    // remembered by the XML alone, the second case would get "KR70 transmitter" where "KR70
    // Messumformer" is expected.
    const struct
    {
        std::shared_ptr<CLanguageSupportImpl> table;
        std::vector<std::string> names;
    } cases[] = {
        {english, {"KR70 transmitter", "KR71"}}, {german, {"KR70 Messumformer", "KR71"}},
        {byHand, {"typed by hand", "KR71"}},     {english, {"KR70 transmitter", "KR71"}},
        {german, {"KR70 Messumformer", "KR71"}}, {byHand, {"typed by hand", "KR71"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.names[0]);
        // Makes this table the current one until the end of the round. The document is not handed
        // a table, so this scope is how the language reaches it, and it has to be in place before
        // the names are requested.
        const Threading::CThreadContextScope scope(c.table);
        // A new document in each round, so that no result can come from what an earlier round left
        // in the object.
        CDTMInformationDocumentImpl document;
        const auto names = document.GetDeviceTypeNames(xml);
        ASSERT_NE(names, nullptr);
        EXPECT_EQ(Names(names), c.names);
        // Runs inside the same scope and so translates with the same table; the list has to agree
        // with what the device types themselves show.
        EXPECT_EQ(NamesReadOneByOne(xml), c.names);
    }
}

TEST(InformationDocument, DeviceTypeNamesPassLoadFailuresOnAndLeaveAnUnreadableNameToTheCaller)
{
    // A template that does not load fails every time (nothing is kept for it).
    for (int round = 0; round < 2; ++round)
    {
        CDTMInformationDocumentImpl document;
        // The elements are not closed, so parsing fails. The second round must fail as the first
        // did and not return something remembered.
        EXPECT_EQ(CatchBaseException([&] { document.GetDeviceTypeNames(_bstr_t(u"<FDT><DtmInfo>")); }).GetErrorCode(),
                  526);
    }
    // A device type without name: no names, and the template stays loaded,
    // so that the caller reads the device types one by one and meets the failure.
    const _bstr_t xml =
        Template("", "<fdt:DtmDeviceType manufacturerId='188'/>" + DeviceTypeElement("KR70", "A"));
    for (int round = 0; round < 2; ++round)
    {
        CDTMInformationDocumentImpl document;
        // One unreadable name makes the whole result null, although the second device type has a
        // proper one; a shorter list would no longer match the device type indexes.
        EXPECT_EQ(document.GetDeviceTypeNames(xml), nullptr);
        // LoadTemplate was not called here, so the count of 2 shows that GetDeviceTypeNames loaded
        // the template itself.
        ASSERT_EQ(document.GetDeviceTypeCount(), 2);
        CDeviceType first;
        ASSERT_TRUE(document.GetDeviceType(0, first));
        // Attaching to the unnamed device type works; only reading its name fails, and with the
        // specific code 558.
        EXPECT_EQ(CatchBaseException([&] { first.GetVerInfo_Name(); }).GetErrorCode(), 558);
    }
}
