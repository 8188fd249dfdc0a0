// The DTM library's form of the audit-trail event document.
#include "Framework/AuditTrailEvent.h"
#include "Framework/XMLLoaderImpl.h"
#include "Framework/XMLUtilities.h"
#include "XmlTestSupport.h"

#include <gtest/gtest.h>

using namespace xmltest;

namespace
{
// Fills the process-wide loader's schema cache for one test and releases it after.
class SchemaCacheScope
{
public:
    explicit SchemaCacheScope(const std::string& folder)
    {
        GetXMLLoader()->Reset();
        EXPECT_TRUE(GetXMLLoader()->LoadSchemas(_bstr_t(folder.c_str())));
    }
    ~SchemaCacheScope() { GetXMLLoader()->Reset(); }
};
} // namespace

TEST(DtmAuditTrailEvent, WithoutDocumentGetXmlRaises528)
{
    Framework::CAuditTrailEvent event;
    const CBaseException failure = CatchBaseException([&] { event.GetXML(); });
    EXPECT_EQ(failure.GetErrorCode(), 528);
    EXPECT_EQ(Utf8(failure.GetDescription()), "");
    EXPECT_EQ(Utf8(failure.GetPosition()).find("CAuditTrailEvent::GetXML ("), 0u);
}

TEST(DtmAuditTrailEvent, EventsAreBuiltValidatedAndReadBack)
{
    SchemaCacheScope schemas(SourcePath("tools/schemas/FDT1.2.1"));
    Framework::CAuditTrailEvent event;
    event.InitFunctionEvent(u"Motor start");
    EXPECT_EQ(event.GetKind(), AuditTrailEventKind_Function);
    _bstr_t xml = event.GetXML().Text();
    IXMLDOMDocument2Ptr document = GetXMLLoader()->LoadFromString(xml, true);
    EXPECT_EQ(Utf8(CXMLUtilities::GetNodeValue(document, u"//AuditTrailFunctionEvent/@fdt:display", true)),
              "Motor start");

    event.InitVariableEvent(u"PV_Unit", u"1", u"2");
    EXPECT_EQ(event.GetKind(), AuditTrailEventKind_Variable);
    xml = event.GetXML().Text();
    document = GetXMLLoader()->LoadFromString(xml, true);
    EXPECT_FALSE(CXMLUtilities::NodeExists(document, u"//AuditTrailFunctionEvent"));
    EXPECT_EQ(Utf8(CXMLUtilities::GetNodeValue(document, u"//AuditTrailVariableEvent/@fdt:name", true)), "PV_Unit");
    EXPECT_EQ(Utf8(CXMLUtilities::GetNodeValue(document, u"//ChangedFrom/AuditTrailVariable/@fdt:display", true)), "1");
    EXPECT_EQ(Utf8(CXMLUtilities::GetNodeValue(document, u"//ChangedTo/AuditTrailVariable/@fdt:display", true)), "2");
}

TEST(DtmAuditTrailEvent, ValidationFailureReachesTheCaller)
{
    SchemaCacheScope schemas(FixturePath("StrictAuditTrail"));
    Framework::CAuditTrailEvent event;
    event.InitFunctionEvent(u"Motor start");
    const CBaseException failure = CatchBaseException([&] { event.GetXML(); });
    EXPECT_EQ(failure.GetErrorCode(), 526);
    EXPECT_EQ(Utf8(failure.GetDescription()).find("XML validation at -->CAuditTrailEvent::GetXML<-- failed!\n"), 0u);
}

TEST(DtmAuditTrailEvent, UnknownTemplateIsLoggedAndLeavesNoDocument)
{
    Framework::CAuditTrailEvent event;
    event.InitFunctionEvent(u"first");
    LogTail tail;
    event.CreateFromTemplate(7);
    EXPECT_EQ(event.GetKind(), AuditTrailEventKind_Function);
    EXPECT_EQ(CatchBaseException([&] { event.GetXML(); }).GetErrorCode(), 528);
    const std::string log = tail.Text();
    EXPECT_NE(log.find("Level: 1\nCXMLLoaderImpl::LoadFromString ("), std::string::npos) << log;
    EXPECT_NE(log.find("Invalid XML format"), std::string::npos) << log;
}
