// The frame's user information: the user level and rights read from the
// documents of IDtm::Config, and what a document that is refused leaves
// behind.
#include "Dtm/DeviceModel/UserInfo.h"
#include "Framework/XMLLoaderImpl.h"
#include "FrameTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace frametest;

namespace
{
// The attribute list is inserted as it stands, so a case can leave attributes out or give them
// values the schema does not know. The namespace is a parameter because it decides which schema
// the document is checked against.
_bstr_t UserInformation(const std::string& attributes, const std::string& ns = "x-schema:FDTUserInformationSchema.xml")
{
    const std::string text = "<FDT xmlns='" + ns + "'><UserInformation " + attributes + "/></FDT>";
    return _bstr_t(text.c_str());
}
} // namespace

// The level has a default but the rights do not: asking for a right before a document is loaded
// throws 528 instead of answering false. Callers must load a document first.
TEST(DtmUserInfo, WithoutDocumentTheUserIsAnObserverWithoutKnownRights)
{
    CUserInfo info;
    EXPECT_EQ(info.GetUserLevel(), UserLevel_observer);
    const CBaseException administrator = CatchBaseException([&] { info.IsAdministrator(); });
    EXPECT_EQ(administrator.GetErrorCode(), 528);
    EXPECT_EQ(Utf8(administrator.GetDescription()), "");
    // Searching backwards from index 0 can match at the very start or not at all, so this is a
    // starts-with test: the position has to begin with the method that threw.
    EXPECT_EQ(Utf8(administrator.GetPosition()).rfind("CUserInfo::IsAdministrator (", 0), 0u);
    const CBaseException oem = CatchBaseException([&] { info.IsOEMService(); });
    EXPECT_EQ(oem.GetErrorCode(), 528);
    EXPECT_EQ(Utf8(oem.GetPosition()).rfind("CUserInfo::IsOEMService (", 0), 0u);
}

TEST(DtmUserInfo, SampleDocumentsOfTheFrameValidateAndGiveLevelAndRights)
{
    // Loading validates against this cache, so the sample files are checked as well as read.
    SchemaCacheScope schemas("FDT1.2.1");
    struct Case
    {
        const char* file;
        EUserLevel level;
        bool administrator, oemService;
    };
    for (const Case& c : std::vector<Case>{{"UserInformation.xml", UserLevel_maintenance, false, false},
                                           {"UserInformationObserver.xml", UserLevel_observer, false, false},
                                           {"UserInformationPlanningEngineer.xml", UserLevel_planningEngineer, true, true}})
    {
        SCOPED_TRACE(c.file);
        CUserInfo info;
        info.LoadFromXML(SampleDocument(c.file));
        EXPECT_EQ(info.GetUserLevel(), c.level);
        EXPECT_EQ(info.IsAdministrator(), c.administrator);
        EXPECT_EQ(info.IsOEMService(), c.oemService);
    }
}

TEST(DtmUserInfo, LevelAndRightTextsAreMatchedExactly)
{
    // Without a schema cache the loader cannot validate, so texts outside
    // the schema's values reach the conversions.
    GetXMLLoader()->Reset();
    struct Case
    {
        const char* attributes;
        EUserLevel level;
        bool administrator, oemService;
    };
    // A level that matches no known text becomes observer, and a right is granted for the exact
    // text "1": neither "true" nor " 1" with its leading blank counts. The last row has no
    // userLevel at all and still loads, while with schemas present a missing userLevel is refused
    // with 526.
    const std::vector<Case> cases = {
        {"userLevel='observer'", UserLevel_observer, false, false},
        {"userLevel='operator' administrator='1'", UserLevel_operator, true, false},
        {"userLevel='maintenance' oemService='1'", UserLevel_maintenance, false, true},
        {"userLevel='planningEngineer' administrator='1' oemService='1'", UserLevel_planningEngineer, true, true},
        {"userLevel='Maintenance' administrator='true' oemService='TRUE'", UserLevel_observer, false, false},
        {"userLevel='' administrator='0' oemService=' 1'", UserLevel_observer, false, false},
        {"administrator='yes'", UserLevel_observer, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.attributes);
        CUserInfo info;
        info.LoadFromXML(UserInformation(c.attributes));
        EXPECT_EQ(info.GetUserLevel(), c.level);
        EXPECT_EQ(info.IsAdministrator(), c.administrator);
        EXPECT_EQ(info.IsOEMService(), c.oemService);
    }
}

// A document must be accepted as a whole before it takes the place of the current one; otherwise a
// refused configuration could change the user's rights.
TEST(DtmUserInfo, RefusedDocumentsThrow526AndLeaveThePreviousUser)
{
    SchemaCacheScope schemas("FDT1.2.1");
    struct Case
    {
        const char* name;
        _bstr_t xml;
    };
    // Apart from the empty text, each document names a level or a right that the user loaded
    // before does not have, so a partly applied document would show in the checks below. The first
    // two are well-formed and fail through their namespace; the last two fail before any schema
    // matters.
    const std::vector<Case> cases = {
        {"wrong namespace", UserInformation("userLevel='planningEngineer' administrator='1' oemService='1'",
                                            "x-schema:FDTUserMessageSchema.xml")},
        {"namespace without a schema", UserInformation("userLevel='planningEngineer' administrator='1'",
                                                       "urn:example:users")},
        {"no namespace", _bstr_t(u"<FDT><UserInformation userLevel='planningEngineer' administrator='1'/></FDT>")},
        {"missing userLevel", UserInformation("administrator='1' oemService='1'")},
        {"level outside the schema", UserInformation("userLevel='root' administrator='1'")},
        {"not XML", _bstr_t(u"<FDT userLevel='planningEngineer'")},
        {"empty text", _bstr_t(u"")},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CUserInfo info;
        // A known user has to be in place first, or there would be nothing to compare with after
        // the refusal.
        info.LoadFromXML(SampleDocument("UserInformation.xml")); // maintenance, no rights
        const CBaseException refusal = CatchBaseException([&] { info.LoadFromXML(c.xml); });
        EXPECT_EQ(refusal.GetErrorCode(), 526);
        EXPECT_NE(Utf8(refusal.GetPosition()).find("CUserInfo::LoadFromXML ("), std::string::npos)
            << Utf8(refusal.GetPosition());
        EXPECT_EQ(info.GetUserLevel(), UserLevel_maintenance);
        // Without a document the rights getters throw 528. That they answer false here shows that
        // the earlier document is still held, not merely that the level was kept.
        EXPECT_FALSE(info.IsAdministrator());
        EXPECT_FALSE(info.IsOEMService());
    }
}

// Nothing is merged between two documents: the administrator right of the first must be gone once
// the second is loaded, although the object is the same.
TEST(DtmUserInfo, EachConfigurationReplacesTheDocument)
{
    SchemaCacheScope schemas("FDT1.2.1");
    CUserInfo info;
    info.LoadFromXML(SampleDocument("UserInformationPlanningEngineer.xml"));
    EXPECT_TRUE(info.IsAdministrator());
    info.LoadFromXML(SampleDocument("UserInformationObserver.xml"));
    EXPECT_EQ(info.GetUserLevel(), UserLevel_observer);
    EXPECT_FALSE(info.IsAdministrator());
}
