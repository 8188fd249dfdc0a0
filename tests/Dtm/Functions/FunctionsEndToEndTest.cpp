// The FDT 1.2 repair path of the DTM's parameter document and function list,
// as the DTM object runs it for the frame: the document as the DTM builds it
// fails validation against an FDT 1.2 frame's schemas, the FDT 1.2 version
// extender's tag filter reduces it, the reduced text validates, and every
// change is in the log. An FDT 1.2.1 frame gets the same document unchanged.
#include "FunctionsTestSupport.h"

#include "Dtm/Functions/DTMParameterDocumentImpl.h"
#include "Dtm/Documents/FdtVersionExtender_1_2.h"
#include "Dtm/Documents/FdtVersionExtender_1_2_1.h"
#include "Dtm/Functions/FunctionManagerImpl.h"
#include "Framework/LanguageSupportImpl.h"
#include "Framework/XMLLoaderImpl.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace fntest;

namespace
{
using Filter = void (CXMLTagFilterBase::*)(_bstr_t&);

// The DTM object's hand-out: validate; only when that fails, filter with the
// active extender's tag filter and validate again (a second failure throws).
_bstr_t HandOut(const _bstr_t& document, CFdtVersionExtenderBase& extender, Filter filter, bool& filtered)
{
    // Written before anything can throw or return, so the caller reads false whenever the document
    // passes the first validation.
    filtered = false;
    try
    {
        GetXMLLoader()->Validate(u"", document, true);
        return document;
    }
    catch (const CBaseException&)
    {
    }
    // The filter changes its argument in place. Working on a separate variable leaves the original
    // available to the caller for comparison.
    _bstr_t reduced = document;
    (extender.GetTagFilter()->*filter)(reduced);
    // Set before the second validation, so a caller that catches its failure can still see that
    // the filter ran.
    filtered = true;
    GetXMLLoader()->Validate(u"HandOut", reduced, true);
    return reduced;
}

// The tests compare the edits without regard to their order. Duplicates are kept, so an edit
// logged twice still fails the comparison.
std::vector<std::string> Sorted(std::vector<std::string> lines)
{
    std::sort(lines.begin(), lines.end());
    return lines;
}

// Collects the log messages that begin with "Removed " or "Replaced " and puts the level in front,
// giving lines such as "3 Removed attribute ...". Other entries are skipped. Each collected entry
// must also name the given source.
std::vector<std::string> EditsWithLevels(const LogTail& log, const std::string& source)
{
    std::vector<std::string> edits;
    for (const LogEntry& entry : log.Entries())
    {
        if (entry.message.rfind("Removed ", 0) != 0 && entry.message.rfind("Replaced ", 0) != 0)
            continue;
        EXPECT_EQ(entry.source, source) << entry.message;
        edits.push_back(std::to_string(entry.level) + " " + entry.message);
    }
    return edits;
}

class RepairPath : public CleanGlobals
{
protected:
    // The DTM's own parameter document with a HART process-value channel,
    // as an FDT 1.2 frame sees it (no modifiedInDevice written).
    _bstr_t BuildParameterDocument()
    {
        const _bstr_t protocols = ReadText(SourcePath("tests/data/fdt/Protocols.xml"));
        m_provider.status.dataSetState = 3;
        // Only the part of the channel id after the slash appears as the idref in the document,
        // pressureValue_Id.
        m_provider.dictionary = FakeDictionary::Create({FakeChannel::Create(
            u"KR70/pressureValue_Id", true, 4, std::u16string(static_cast<const WCHAR*>(protocols)))});
        // The callback must be in place before Initialize and GetParameters, since it supplies the
        // bus information while the document is being filled. The slave address "3" set here is
        // looked up again in the reduced document.
        m_provider.callback.fillParameterDocument = [this](CDTMParameterDocumentImpl& document) {
            document.SetBusInformation(&m_slaveAddress);
        };
        m_parameterDocument.Initialize(&m_provider, _bstr_t(u""));
        return m_parameterDocument.GetParameters();
    }

    // The DTM's functions and one standard function of an FDT 1.2.1 application.
    _bstr_t BuildFunctionList()
    {
        GetLanguageSupport()->SetText(u"DTMCOREIMPL_ABOUTDTM_FUNCTION_LABEL", u"About");
        m_functions.CreateDocument(&m_provider.status, &m_notification, &m_ui, &m_provider.callback);
        m_functions.AddStandardFunction(2, ApplicationId_fdtOfflineParameterize, u"KR70OfflineUI.UICtrl", 2, true);
        m_functions.AddStandardFunction(3, ApplicationId_fdtOnlineParameterize, u"KR70OnlineUI.UICtrl", 0, true);
        m_functions.AddFunction(10, u"DTMCOREIMPL_ABOUTDTM_FUNCTION_LABEL", u"NexaAboutUI.UICtrl", 2, false);
        // This entry makes the list fail against the FDT 1.2 schemas and is the one the filter has
        // to rewrite. Ids 2 and 3 use application ids that FDT 1.2 knows.
        m_functions.AddStandardFunction(4, ApplicationId_fdtIdentify, u"KR70Identify.UICtrl", 0, true);
        // Must precede the request: functions 3 and 4 have mode 0 and are enabled because the
        // state is Online when the status is computed.
        m_provider.status.state = DTMState_Online;
        return m_functions.GetXML(ReadText(SourcePath("tests/data/fdt/OperationPhase.xml")));
    }

    // The provider and the other fakes come before the objects that receive their addresses, so
    // m_functions, which uses nearly all of them, is destroyed first.
    FakeProvider m_provider;
    FakeBusInformation m_slaveAddress{u"3"};
    CDTMParameterDocumentImpl m_parameterDocument;
    FakeNotification m_notification;
    FakeUIManager m_ui;
    CFunctionManagerImpl m_functions;
};
} // namespace

TEST_F(RepairPath, ParameterDocumentReachesAnFdt12FrameReducedWithEveryChangeLogged)
{
    UseSchemaSet("FDT1.2");
    const _bstr_t original = BuildParameterDocument();
    // Shows that the document needs the repair. If it validated here, HandOut would return it as
    // it is and the checks on the filter would have nothing to test.
    EXPECT_EQ(CatchBaseException([&] { GetXMLLoader()->Validate(u"test", original, true); }).GetErrorCode(), 526);

    CFdtVersionExtender_1_2 extender(&m_provider.status);
    LogTail log;
    bool filtered = false;
    _bstr_t handedOut;
    // Not throwing already proves that the reduced text passes the second validation, because
    // HandOut lets a failure there escape.
    ASSERT_NO_THROW(handedOut = HandOut(original, extender, &CXMLTagFilterBase::FilterParameterDocument, filtered));
    EXPECT_TRUE(filtered);

    // The channel keeps its reference, without the FDT 1.2.1 description.
    IXMLDOMDocument2Ptr reduced = GetXMLLoader()->LoadFromString(handedOut, false);
    EXPECT_EQ(reduced->selectNodes(u"//fdt:ChannelInformation")->Getlength(), 0);
    EXPECT_EQ(Utf8(reduced->selectSingleNode(u"//fdt:ChannelReference/@idref")->Gettext()), "pressureValue_Id");
    EXPECT_EQ(Utf8(reduced->selectSingleNode(u"//BusInformation/SlaveAddress/@slaveAddress")->Gettext()), "3");
    // The device tag survives the reduction. It is also the source name that the log entries are
    // expected to carry.
    EXPECT_EQ(Utf8(reduced->selectSingleNode(u"//DtmDevice/@fdt:tag")->Gettext()), "PT-101");

    const auto deviceType = [](const char* attribute) {
        return std::string("3 Removed attribute \"") + attribute +
               "\" from node \"fdt:DtmDeviceType\" in fdt:DtmDeviceType";
    };
    // Six edits are expected, all at level 3: one on the root, three on the device type, the
    // channel description and the bus category. An additional removal fails the test just as a
    // missing one does.
    EXPECT_EQ(Sorted(EditsWithLevels(log, "PT-101")),
              Sorted({"3 Removed attribute \"fdt:modifiedInDevice\" from node \"FDT\" in ParameterDocument",
                      deviceType("deviceTypeInformationPath"), deviceType("dtmDevTypeID"),
                      deviceType("dtmDevTypeIDVersion"),
                      "3 Removed element \"fdt:ChannelInformation\" from ParameterDocument",
                      "3 Removed attribute \"fdt:busCategory\" from node \"BusInformation\" in ParameterDocument"}));
}

TEST_F(RepairPath, FunctionListReachesAnFdt12FrameReducedWithEveryChangeLogged)
{
    UseSchemaSet("FDT1.2");
    const _bstr_t original = BuildFunctionList();
    EXPECT_EQ(CatchBaseException([&] { GetXMLLoader()->Validate(u"test", original, true); }).GetErrorCode(), 526);

    CFdtVersionExtender_1_2 extender(&m_provider.status);
    LogTail log;
    bool filtered = false;
    _bstr_t handedOut;
    ASSERT_NO_THROW(handedOut = HandOut(original, extender, &CXMLTagFilterBase::FilterFunctionsDocument, filtered));
    EXPECT_TRUE(filtered);

    IXMLDOMDocument2Ptr reduced = GetXMLLoader()->LoadFromString(handedOut, false);
    // Function 4 stays usable as an ordinary Function. It keeps its id, its printable mark and its
    // enabled status, and the name of the application id serves as its label.
    EXPECT_EQ(Canonical(reduced->selectSingleNode(u"//*[@functionId='4']")),
              "<Function fdt:name=\"4\" functionId=\"4\" help=\"\" label=\"fdtIdentify\" printable=\"1\">"
              "<Status checked=\"0\" enabled=\"1\" hidden=\"0\" separator=\"0\" toggle=\"0\"></Status>\n</Function>\n");
    // The FDT 1.2 standard functions stay as they are.
    EXPECT_EQ(reduced->selectNodes(u"//StandardFunction")->Getlength(), 2);

    // The edits that turn function 4 into an ordinary entry are logged at level 2, the two
    // attributes dropped from the root and from Functions at level 3.
    EXPECT_EQ(Sorted(EditsWithLevels(log, "PT-101")),
              Sorted({"3 Removed attribute \"defaultFunctionId\" from node \"FDT\" in FunctionsDocument",
                      "3 Removed attribute \"moduleId\" from node \"Functions\" in FunctionsDocument",
                      "2 Removed element \"appId:ApplicationId\" from FunctionsDocument",
                      "2 Removed attribute \"printableStandardFunction\" from node \"Function\" in FunctionsDocument",
                      "2 Replaced element \"StandardFunction\" with \"Function\" from FunctionsDocument"}));
}

TEST_F(RepairPath, Fdt121FrameReceivesBothDocumentsAsBuilt)
{
    UseSchemaSet("FDT1.2.1");
    // Set before the documents are built, so that they are built for an FDT 1.2.1 frame.
    m_provider.status.fdt121 = true;
    CFdtVersionExtender_1_2_1 extender(&m_provider.status);
    // Both documents are built before the loop body first runs, the parameter document first. Each
    // is paired with the filter that would apply if its validation failed.
    for (const auto& [document, filter] :
         {std::pair<_bstr_t, Filter>{BuildParameterDocument(), &CXMLTagFilterBase::FilterParameterDocument},
          std::pair<_bstr_t, Filter>{BuildFunctionList(), &CXMLTagFilterBase::FilterFunctionsDocument}})
    {
        // Starts as true, so the check below passes only if HandOut itself has reset it.
        bool filtered = true;
        _bstr_t handedOut;
        ASSERT_NO_THROW(handedOut = HandOut(document, extender, filter, filtered));
        EXPECT_FALSE(filtered);
        EXPECT_EQ(Utf8(handedOut), Utf8(document));
    }
    // This is one of the attributes the filter removes for an FDT 1.2 frame. Its presence shows
    // that the document compared above really contained something that could have been removed.
    EXPECT_NE(Utf8(m_parameterDocument.GetXML()).find("fdt:modifiedInDevice=\"0\""), std::string::npos);
}
