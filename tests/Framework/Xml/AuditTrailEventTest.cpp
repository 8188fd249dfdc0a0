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

// A function event's text that passed the validation is kept for the
// schema cache it passed against: the same event again is the same text,
// but against another cache (one that refuses it) it is validated again and
// refused, and without a cache the loader says at every event that it
// cannot validate, as for an event built anew.
TEST(DtmAuditTrailEvent, AKeptFunctionEventHoldsOnlyForTheSchemaCacheItPassed)
{
    const auto textOf = [](const char16_t* display) {
        Framework::CAuditTrailEvent event;
        event.InitFunctionEvent(display);
        return Utf8(event.GetXML().Text());
    };
    std::string built;
    {
        SchemaCacheScope schemas(SourcePath("tools/schemas/FDT1.2.1"));
        built = textOf(u"Motor start");
        EXPECT_EQ(textOf(u"Motor start"), built);
        EXPECT_NE(textOf(u"Motor stop"), built);
        EXPECT_EQ(textOf(u"Motor start"), built);
    }
    {
        SchemaCacheScope strict(FixturePath("StrictAuditTrail"));
        Framework::CAuditTrailEvent event;
        event.InitFunctionEvent(u"Motor start");
        EXPECT_EQ(CatchBaseException([&] { event.GetXML(); }).GetErrorCode(), 526);
    }
    GetXMLLoader()->Reset();
    for (int round = 0; round < 2; ++round)
    {
        LogTail tail;
        EXPECT_EQ(textOf(u"Motor start"), built) << round;
        EXPECT_NE(tail.Text().find("Schema cache is not available yet!"), std::string::npos) << round;
    }
}
