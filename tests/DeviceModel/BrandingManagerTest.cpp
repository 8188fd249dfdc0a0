/*
 * Checks how CBrandingManager turns a branding XML file into answers: the DTM information,
 * identification nodes by device type and protocol, and paths of pictures, icons, logo and about
 * page. A test initializes a manager with the shipped file or with one written to a temporary
 * folder, then compares the answers and, where failures matter, the number of logged errors.
 * Initialize has to come first, since without a loaded document the answers are null nodes and
 * empty texts. The last tests cover managers that use the same file: a changed file is read again,
 * and nodes handed to one caller don't affect another.
 */
#include "DeviceModel/Services/BrandingManager.h"

#include "Framework/BaseException.h"
#include "Framework/Paths.h"
#include "Framework/XMLLoaderImpl.h"
#include "Framework/XMLUtilities.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <utime.h>

namespace
{

// Used both as the expected bus category of the shipped device type and as the protocol id that
// finds its identification, so both places in the file must carry this text.
constexpr const WCHAR* kHart = u"036D1498-387B-11D4-86E1-00E0987270B9";

// The folder of the library the branding manager is linked into: here the
// test program.
_bstr_t DtmFolder()
{
    // Expected paths are this text with the relative path joined on directly, without adding a
    // separator.
    return GetModuleFolder(nullptr);
}

// An empty xpath addresses the node itself, which is how the HARTIdentification attributes are
// read below.
_bstr_t Attribute(IXMLDOMNodePtr node, const WCHAR* xpath, const WCHAR* name)
{
    return CXMLUtilities::GetAttributeValue(node, xpath, name, true);
}

_bstr_t Native(const std::filesystem::path& path)
{
    return _bstr_t(path.string().c_str());
}

// A branding file with two device types and every element the manager reads.
constexpr const char* kTwoDeviceTypes = R"(<?xml version="1.0" encoding="utf-8"?>
<DTMBrandingData xmlns:fdt="x-schema:FDTDataTypesSchema.xml">
  <DTMInformationXML>
    <FDT xmlns="x-schema:DTMInformationSchema.xml" xmlns:fdt="x-schema:FDTDataTypesSchema.xml">
      <DtmInfo>
        <FDTVersion major="1" minor="2"/>
        <fdt:VersionInformation name="Family DTM" version="2.1.0"/>
        <DtmDeviceTypes>
          <fdt:DtmDeviceType><fdt:VersionInformation name="Listed"/></fdt:DtmDeviceType>
        </DtmDeviceTypes>
      </DtmInfo>
    </FDT>
  </DTMInformationXML>
  <CompanyLogo path="C:\Program Files\Vendor\logo.bmp"/>
  <AboutFile path="/usr/share/vendor/about.htm"/>
  <SupportedDeviceTypes>
    <DeviceType name="A'1 &quot;x&quot;">
      <DeviceTypeInfoXML><fdt:DtmDeviceType><fdt:VersionInformation name="A'1 &quot;x&quot;"/></fdt:DtmDeviceType></DeviceTypeInfoXML>
      <DTMDeviceIdentInfoXML protocolId="P1"><FDT><Ident of="A-P1"/></FDT></DTMDeviceIdentInfoXML>
      <DTMDeviceIdentInfoXML protocolId="P2"><FDT><Ident of="A-P2"/></FDT></DTMDeviceIdentInfoXML>
      <DevicePicture path="Images\A.bmp"/>
      <LargeDevicePicture path="Images\A-large.bmp"/>
      <DeviceIcon path="Images\A.ico"/>
    </DeviceType>
    <DeviceType name="B">
      <DeviceTypeInfoXML><fdt:DtmDeviceType><fdt:VersionInformation name="B"/></fdt:DtmDeviceType></DeviceTypeInfoXML>
      <LargeDevicePicture path="Images\B-large.bmp"/>
      <DeviceIcon path="Images\B.ico"/>
    </DeviceType>
  </SupportedDeviceTypes>
</DTMBrandingData>
)";

class BrandingFile : public ::testing::Test
{
protected:
    // Returns the path to hand to Initialize. Writing the same name again replaces the file, which
    // the test of a changed file relies on.
    _bstr_t Write(const std::string& name, const std::string& content)
    {
        return Native(m_folder.WriteFile(name, content));
    }

    testsupport::TempFolder m_folder{"kr70-branding"};
};

TEST_F(BrandingFile, ShippedFileIsFoundInTheDtmFolderAndDescribesTheTransmitter)
{
    CBrandingManager branding;
    // The relative path is looked up from the DTM folder.
    ASSERT_TRUE(branding.Initialize(u".\\XML\\DTMInfo.xml"));

    IXMLDOMNodePtr information = branding.GetDTMInformation();
    ASSERT_NE(nullptr, information);
    EXPECT_EQ(_bstr_t(u"1.0.0"), Attribute(information, u"./DtmInfo/fdt:VersionInformation", u"version"));
    IXMLDOMNodeListPtr deviceTypes = information->selectNodes(u"./DtmInfo/DtmDeviceTypes/fdt:DtmDeviceType");
    // The shipped DtmInfo has no DtmDeviceTypes element of its own; the one entry found here was
    // added from the supported device types.
    ASSERT_EQ(1, deviceTypes->Getlength());
    IXMLDOMNodePtr deviceType = deviceTypes->Getitem(0);
    EXPECT_EQ(_bstr_t(u"KR70"), Attribute(deviceType, u"./fdt:VersionInformation", u"name"));
    EXPECT_EQ(_bstr_t(u"Tarvonix"), Attribute(deviceType, u"./fdt:VersionInformation", u"vendor"));
    EXPECT_EQ(_bstr_t(kHart), Attribute(deviceType, u"./fdt:BusCategories/fdt:BusCategory", u"busCategory"));

    IXMLDOMNodePtr identification = branding.GetDeviceIdentInformation(u"KR70", kHart);
    ASSERT_NE(nullptr, identification);
    IXMLDOMNodePtr hart = identification->selectSingleNode(u".//hartident:HARTIdentification");
    ASSERT_NE(nullptr, hart);
    EXPECT_EQ(_bstr_t(u"188"), Attribute(hart, u"", u"manufacturerId"));
    EXPECT_EQ(_bstr_t(u"125"), Attribute(hart, u"", u"deviceType"));
    EXPECT_EQ(_bstr_t(u"1"), Attribute(hart, u"", u"deviceRevision"));

    EXPECT_EQ(DtmFolder() + _bstr_t(u"Images\\KR70.ico"), branding.GetDeviceIconPath(u"KR70"));
    EXPECT_EQ(DtmFolder() + _bstr_t(u"Images\\KR70.bmp"), branding.GetDevicePicturePath(u"KR70"));
    // An empty name asks for the first large picture in the file, here that of the only device
    // type.
    EXPECT_EQ(DtmFolder() + _bstr_t(u"Images\\KR70Large.bmp"), branding.GetLargeDevicePicturePath(u""));
    EXPECT_NE(0u, branding.GetCompanyLogoPath().length());
    EXPECT_NE(0u, branding.GetAboutFilePath().length());
}

// What the DTM hands the frame from the shipped file is valid in both FDT
// versions, also after the DTM added the device icon and classification.
TEST_F(BrandingFile, ShippedDocumentsValidateAgainstBothSchemaSets)
{
    CBrandingManager branding;
    ASSERT_TRUE(branding.Initialize(u".\\XML\\DTMInfo.xml"));
    IXMLDOMNodePtr information = branding.GetDTMInformation();
    ASSERT_NE(nullptr, information);
    IXMLDOMNodePtr deviceType = information->selectSingleNode(u"./DtmInfo/DtmDeviceTypes/fdt:DtmDeviceType");
    ASSERT_NE(nullptr, deviceType);
    // The new element is created by the document that will own it, with its namespace given
    // explicitly, so that the fdt prefix means the same as in the rest of the tree.
    IXMLDOMDocumentPtr owner = deviceType->GetownerDocument();
    deviceType->appendChild(owner->createNode(_variant_t(static_cast<LONG>(NODE_ELEMENT)), u"fdt:DeviceIcon",
                                              u"x-schema:FDTDataTypesSchema.xml"));
    // The xpath has to find the icon element, so this can only follow the appendChild above.
    CXMLUtilities::SetAttributeValue(deviceType, u"./fdt:DeviceIcon", u"path", _variant_t(u"Images\\KR70.ico"));
    CXMLUtilities::SetAttributeValue(deviceType, u"", u"classificationId", _variant_t(u"pressure"));
    // Both documents are turned into text once, after the changes, so that each schema set
    // validates exactly the same input.
    const _bstr_t informationXml = information->Getxml();
    const _bstr_t identificationXml = branding.GetDeviceIdentInformation(u"KR70", kHart)->Getxml();

    for (const char* set : {"FDT1.2.1", "FDT1.2"})
    {
        SCOPED_TRACE(set);
        // A new loader for each set keeps the schemas of the two versions from mixing.
        CXMLLoaderImpl loader;
        ASSERT_TRUE(loader.LoadSchemas(_bstr_t((std::string(KR70_SOURCE_DIR) + "/tools/schemas/" + set).c_str())));
        // The second argument switches validation on.
        EXPECT_NO_THROW(loader.LoadFromString(informationXml, true));
        EXPECT_NO_THROW(loader.LoadFromString(identificationXml, true));

        // The validation is real: an information document without its FDT version fails.
        IXMLDOMDocument2Ptr broken = loader.LoadFromString(informationXml, false);
        // The document was loaded with validation off and is damaged only now, so the reload below
        // is the one step that can report the missing element.
        CXMLUtilities::RemoveXMLElement(broken->selectSingleNode(u"//FDTVersion"));
        EXPECT_THROW(loader.LoadFromString(broken->Getxml(), true), CBaseException);
    }
}

TEST_F(BrandingFile, PathsAreMadeAbsoluteAgainstTheDtmFolderUnlessTheyAreAlready)
{
    CBrandingManager branding;
    // The file lies in the temporary folder, yet its relative paths are expected under the DTM
    // folder: the place of the branding file plays no part.
    ASSERT_TRUE(branding.Initialize(Write("DTMInfo.xml", kTwoDeviceTypes)));
    // A drive letter and a leading slash both mark a path as absolute, and such a path comes back
    // unchanged.
    EXPECT_EQ(_bstr_t(u"C:\\Program Files\\Vendor\\logo.bmp"), branding.GetCompanyLogoPath());
    EXPECT_EQ(_bstr_t(u"/usr/share/vendor/about.htm"), branding.GetAboutFilePath());
    EXPECT_EQ(DtmFolder() + _bstr_t(u"Images\\B.ico"), branding.GetDeviceIconPath(u"B"));
    EXPECT_EQ(DtmFolder() + _bstr_t(u"Images\\B-large.bmp"), branding.GetLargeDevicePicturePath(u"B"));
}

TEST_F(BrandingFile, InformationIsANewCopyWithEverySupportedDeviceTypeAppended)
{
    CBrandingManager branding;
    ASSERT_TRUE(branding.Initialize(Write("DTMInfo.xml", kTwoDeviceTypes)));

    IXMLDOMNodePtr first = branding.GetDTMInformation();
    ASSERT_NE(nullptr, first);
    IXMLDOMNodeListPtr names = first->selectNodes(u"./DtmInfo/DtmDeviceTypes/fdt:DtmDeviceType/fdt:VersionInformation/@name");
    // One entry already listed in the file plus the two supported device types, in file order.
    ASSERT_EQ(3, names->Getlength());
    EXPECT_EQ(_bstr_t(u"Listed"), names->Getitem(0)->Gettext()); // existing content stays first
    EXPECT_EQ(_bstr_t(u"A'1 \"x\""), names->Getitem(1)->Gettext());
    EXPECT_EQ(_bstr_t(u"B"), names->Getitem(2)->Gettext());

    // Changing the copy changes neither the file's document nor the next copy.
    CXMLUtilities::RemoveXMLElement(first->selectSingleNode(u"./DtmInfo/DtmDeviceTypes"));
    IXMLDOMNodePtr second = branding.GetDTMInformation();
    // Still three and not five: the added entries don't pile up in the source document from one
    // call to the next.
    EXPECT_EQ(3, second->selectNodes(u"./DtmInfo/DtmDeviceTypes/fdt:DtmDeviceType")->Getlength());
    EXPECT_EQ(nullptr, first->selectSingleNode(u"./DtmInfo/DtmDeviceTypes"));
}

TEST_F(BrandingFile, MissingDeviceTypesElementIsCreatedInTheInformationNamespace)
{
    CBrandingManager branding;
    ASSERT_TRUE(branding.Initialize(u".\\XML\\DTMInfo.xml")); // its DtmInfo has no DtmDeviceTypes
    IXMLDOMNodePtr deviceTypes = branding.GetDTMInformation()->selectSingleNode(u"./DtmInfo/DtmDeviceTypes");
    ASSERT_NE(nullptr, deviceTypes);
    // The local name alone wouldn't reveal an element created in the wrong namespace, so the URI
    // is checked as well.
    EXPECT_EQ(_bstr_t(u"x-schema:DTMInformationSchema.xml"), deviceTypes->GetnamespaceURI());
    EXPECT_EQ(nullptr, deviceTypes->GetnextSibling()); // the last child of DtmInfo
}

TEST_F(BrandingFile, IdentificationIsTheDocumentsOwnNodeForDeviceTypeAndProtocol)
{
    CBrandingManager branding;
    ASSERT_TRUE(branding.Initialize(Write("DTMInfo.xml", kTwoDeviceTypes)));
    // Created after Initialize, so that entries from loading aren't counted.
    testsupport::LogCapture log;

    // The name contains both kinds of quotes, which a single XPath 1.0 literal can't hold. A
    // lookup that pasted the name into a query would fail here.
    IXMLDOMNodePtr p2 = branding.GetDeviceIdentInformation(u"A'1 \"x\"", u"P2");
    ASSERT_NE(nullptr, p2);
    // Ident is a direct child of the returned node, so the answer is the inner FDT element and not
    // the DTMDeviceIdentInfoXML around it.
    EXPECT_EQ(_bstr_t(u"A-P2"), Attribute(p2, u"./Ident", u"of"));
    EXPECT_NE(nullptr, p2->GetparentNode()); // in the document, not a copy

    // B exists but has no identification, C doesn't exist at all, and the last request differs
    // from P1 only in case. All three give null.
    EXPECT_EQ(nullptr, branding.GetDeviceIdentInformation(u"B", u"P1"));
    EXPECT_EQ(nullptr, branding.GetDeviceIdentInformation(u"C", u"P1"));
    EXPECT_EQ(nullptr, branding.GetDeviceIdentInformation(u"A'1 \"x\"", u"p1")); // exact text
    // A missing identification is a normal answer and logs nothing, unlike the missing paths in
    // the next test.
    EXPECT_EQ(0, log.ErrorEntries());
}

TEST_F(BrandingFile, UnknownDeviceTypeGivesEmptyPathsWithOneEntryEach)
{
    CBrandingManager branding;
    ASSERT_TRUE(branding.Initialize(Write("DTMInfo.xml", kTwoDeviceTypes)));
    testsupport::LogCapture log;
    EXPECT_EQ(_bstr_t(u""), branding.GetDevicePicturePath(u"C"));
    // The counts in this test add up, so each step shows that its lookup logged exactly one error.
    EXPECT_EQ(1, log.ErrorEntries());
    EXPECT_EQ(_bstr_t(u""), branding.GetDeviceIconPath(u"C"));
    EXPECT_EQ(2, log.ErrorEntries());
    EXPECT_EQ(_bstr_t(u""), branding.GetLargeDevicePicturePath(u"C"));
    EXPECT_EQ(3, log.ErrorEntries());
    // The opening bracket ends the method name, so entries of the picture methods don't match.
    EXPECT_EQ(1, log.Count("CBrandingManager::GetDeviceIconPath ("));

    // A known device type without the element: also empty and logged.
    EXPECT_EQ(_bstr_t(u""), branding.GetDevicePicturePath(u"B"));
    EXPECT_EQ(4, log.ErrorEntries());
    // A name with quotes is just a name.
    EXPECT_EQ(DtmFolder() + _bstr_t(u"Images\\A.bmp"), branding.GetDevicePicturePath(u"A'1 \"x\""));
    EXPECT_EQ(4, log.ErrorEntries());
}

TEST_F(BrandingFile, LargePictureOfTheEmptyNameIsTheFirstInTheFile)
{
    CBrandingManager branding;
    ASSERT_TRUE(branding.Initialize(Write("DTMInfo.xml", kTwoDeviceTypes)));
    // Both device types have a large picture; A comes first in the file and wins.
    EXPECT_EQ(DtmFolder() + _bstr_t(u"Images\\A-large.bmp"), branding.GetLargeDevicePicturePath(u""));
}

TEST_F(BrandingFile, WithoutBrandingDataEveryAnswerIsEmpty)
{
    struct Case
    {
        const char* name;
        const char* content; // null: no file at all
    };
    // The second case is well-formed and even has a logo, but under another root, so that logo
    // must not be returned. The third never closes its root element.
    const Case cases[] = {
        {"missing file", nullptr},
        {"other root", "<DTMInfo><CompanyLogo path='x'/></DTMInfo>"},
        {"not XML", "<DTMBrandingData>"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const _bstr_t path = c.content ? Write(std::string(c.name) + ".xml", c.content)
                                       : Native(m_folder.Path() / "absent.xml");
        // A new manager for each case, because one that had loaded a document before would keep it
        // after a failed load.
        CBrandingManager branding;
        EXPECT_FALSE(branding.Initialize(path));
        EXPECT_EQ(nullptr, branding.GetDTMInformation());
        EXPECT_EQ(nullptr, branding.GetDeviceIdentInformation(u"KR70", kHart));
        EXPECT_EQ(_bstr_t(u""), branding.GetCompanyLogoPath());
        EXPECT_EQ(_bstr_t(u""), branding.GetAboutFilePath());
        EXPECT_EQ(_bstr_t(u""), branding.GetDevicePicturePath(u"KR70"));
        EXPECT_EQ(_bstr_t(u""), branding.GetLargeDevicePicturePath(u""));
        EXPECT_EQ(_bstr_t(u""), branding.GetDeviceIconPath(u"KR70"));
    }
}

TEST_F(BrandingFile, FailedReloadKeepsTheDocumentItHad)
{
    CBrandingManager branding;
    ASSERT_TRUE(branding.Initialize(Write("DTMInfo.xml", kTwoDeviceTypes)));
    testsupport::LogCapture log;
    // The result tells whether the manager has a document, not whether this load worked. After a
    // failed reload it's still true, and the log shows the failure.
    EXPECT_TRUE(branding.Initialize(Native(m_folder.Path() / "absent.xml")));
    EXPECT_EQ(1, log.ErrorEntries());
    // A file that parses but has another root is rejected in the same way and doesn't replace the
    // document.
    EXPECT_TRUE(branding.Initialize(Write("other.xml", "<Other/>")));
    EXPECT_EQ(DtmFolder() + _bstr_t(u"Images\\B.ico"), branding.GetDeviceIconPath(u"B"));
}

TEST_F(BrandingFile, InformationWithoutItsBodyIsNullAndLogged)
{
    CBrandingManager branding;
    // The root is right, so Initialize succeeds; only the DTMInformationXML part is absent.
    ASSERT_TRUE(branding.Initialize(Write("DTMInfo.xml", "<DTMBrandingData><CompanyLogo path='logo.bmp'/></DTMBrandingData>")));
    testsupport::LogCapture log;
    EXPECT_EQ(nullptr, branding.GetDTMInformation());
    EXPECT_EQ(1, log.ErrorEntries());
    EXPECT_NE(0, log.Count("CBrandingManager::GetDTMInformation"));
    // The missing part affects just its own answer, and the logo is still found.
    EXPECT_EQ(DtmFolder() + _bstr_t(u"logo.bmp"), branding.GetCompanyLogoPath());
}

// Sets the file's time of last change far enough back that a reader may
// take it for unchanged while it keeps that time.
void AgeFile(const _bstr_t& path, long secondsAgo)
{
    const std::string native = ToFileSystemPath(path);
    struct utimbuf times{};
    // Access and change time are set together. The absolute time depends on when the test runs;
    // only the distance from now is fixed.
    times.actime = times.modtime = ::time(nullptr) - secondsAgo;
    ASSERT_EQ(0, ::utime(native.c_str(), &times));
}

TEST_F(BrandingFile, AFileChangedOnDiskIsReadAnewAndAManagerKeepsWhatItRead)
{
    // A file read once is shared by the managers after it; one that changed
    // since (another size or time of change) is read again, while a manager
    // that read the old one keeps answering from it.
    const _bstr_t path = Write("DTMInfo.xml", kTwoDeviceTypes);
    // The ages 3600, 1800 and 900 seconds give each version of the file a clearly different time
    // of change, whatever the resolution of the file system.
    AgeFile(path, 3600);
    CBrandingManager first;
    ASSERT_TRUE(first.Initialize(path));
    EXPECT_EQ(DtmFolder() + _bstr_t(u"Images\\B.ico"), first.GetDeviceIconPath(u"B"));

    std::string changed = kTwoDeviceTypes;
    // The old text is 12 characters and the new one 13, so the size of the file changes along with
    // its time.
    changed.replace(changed.find("Images\\B.ico"), 12, "Images\\B2.ico");
    Write("DTMInfo.xml", changed);
    AgeFile(path, 1800);
    CBrandingManager second;
    ASSERT_TRUE(second.Initialize(path));
    EXPECT_EQ(DtmFolder() + _bstr_t(u"Images\\B2.ico"), second.GetDeviceIconPath(u"B"));
    // The first manager isn't initialized again, so it still answers from the content it read.
    EXPECT_EQ(DtmFolder() + _bstr_t(u"Images\\B.ico"), first.GetDeviceIconPath(u"B"));

    // A file that no longer loads leaves a new manager without data, as before.
    Write("DTMInfo.xml", "<DTMBrandingData>");
    AgeFile(path, 900);
    testsupport::LogCapture log;
    CBrandingManager third;
    // False here, where the reload of a filled manager gave true: this manager has no earlier
    // document, and the versions read by the others aren't used in its place.
    EXPECT_FALSE(third.Initialize(path));
    EXPECT_EQ(1, log.ErrorEntries());
}

TEST_F(BrandingFile, ANodeHandedOutIsTheCallersOwnAndManagersOnSeveralThreadsAnswerAlike)
{
    const _bstr_t path = Write("DTMInfo.xml", kTwoDeviceTypes);
    AgeFile(path, 3600);
    {
        // What one caller does to its node no other answer shows.
        CBrandingManager one;
        CBrandingManager other;
        // Both managers read the same unchanged file, the case in which what was read is shared
        // between them.
        ASSERT_TRUE(one.Initialize(path));
        ASSERT_TRUE(other.Initialize(path));
        IXMLDOMNodePtr mine = one.GetDeviceIdentInformation(u"A'1 \"x\"", u"P1");
        ASSERT_NE(nullptr, mine);
        CXMLUtilities::SetAttributeValue(mine, u"./Ident", u"of", _variant_t(u"changed"));
        // Even the manager that handed out the changed node answers with the original value.
        EXPECT_EQ(_bstr_t(u"A-P1"), Attribute(one.GetDeviceIdentInformation(u"A'1 \"x\"", u"P1"), u"./Ident", u"of"));
        EXPECT_EQ(_bstr_t(u"A-P1"), Attribute(other.GetDeviceIdentInformation(u"A'1 \"x\"", u"P1"), u"./Ident", u"of"));
        CXMLUtilities::RemoveXMLElement(one.GetDTMInformation()->selectSingleNode(u"./DtmInfo/DtmDeviceTypes"));
        // The text form and the node form must agree, also across managers and after a copy of the
        // information was cut.
        EXPECT_EQ(one.GetDTMInformationXml(), other.GetDTMInformation()->Getxml());
    }

    // Managers made and asked on several threads at once answer the same.
    CBrandingManager reference;
    ASSERT_TRUE(reference.Initialize(path));
    // Taken on this thread before the others start, as the fixed text they compare with.
    const _bstr_t information = reference.GetDTMInformationXml();
    ASSERT_NE(0u, information.length());
    constexpr int kThreads = 4;
    // Each thread writes only its own element. A vector of bool could pack neighbours into one
    // byte, and the threads would then race.
    std::vector<int> alike(kThreads, 0);
    std::vector<std::thread> threads;
    // The thread number is captured by value because the loop goes on changing it. The rest is
    // captured by reference, which holds because the threads are joined before these variables go
    // away.
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 5; ++round)
            {
                CBrandingManager branding;
                // A failed Initialize ends the chain at once and counts as a differing round.
                const bool same = branding.Initialize(path) && branding.GetDTMInformationXml() == information &&
                                  branding.GetDTMInformation()->Getxml() == information &&
                                  branding.GetDeviceIconPath(u"B") == DtmFolder() + _bstr_t(u"Images\\B.ico") &&
                                  branding.GetLargeDevicePicturePath(u"") == DtmFolder() + _bstr_t(u"Images\\A-large.bmp");
                alike[t] += same ? 1 : 0;
            }
        });
    // The counters may be read only after the joins, which also make the threads' writes visible
    // here.
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(5, alike[t]) << "thread " << t;
}

} // namespace
