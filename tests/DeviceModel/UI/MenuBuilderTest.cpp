// The menu builder on small trees of its own: menu ids and names, user
// groups, the navigation tree, the controls of a view by parameter type, and
// the answers for what it cannot show; trees shared by two builders.
#include "UIServiceDoubles.h"

#include "DeviceModel/Parameters/EnumParameters.h"
#include "DeviceModel/Parameters/INameLookup.h"
#include "DeviceModel/UI/MenuBuilder.h"
#include "DeviceModel/UI/MenuUpdater.h"
#include "DeviceModel/Parameters/NumericParameters.h"
#include "DeviceModel/Parameters/ParameterFactory.h"
#include "DtmSpecific/TransmitterModelFixture.h"
#include "Dtm/DeviceModel/IBrandingManager.h"
#include "Framework/LanguageSupport.h"

#include <gtest/gtest.h>

using namespace uitest;

namespace
{
using Strings = std::vector<std::string>;

const char kBare[] = "<UILayoutDescription><NavigationArea/><ApplicationArea enableIconTooltip='1'>\t"
                     "<GenericView viewId='0' layoutManager='SingleColumnLayout'/></ApplicationArea>"
                     "</UILayoutDescription>";

class Pictures : public IBrandingManager
{
public:
    bool Initialize(const _bstr_t&) override { return true; }
    IXMLDOMNodePtr GetDTMInformation() override { return nullptr; }
    IXMLDOMNodePtr GetDeviceIdentInformation(const _bstr_t&, const _bstr_t&) override { return nullptr; }
    _bstr_t GetCompanyLogoPath() override { return _bstr_t(u""); }
    _bstr_t GetDevicePicturePath(const _bstr_t&) override { return _bstr_t(u""); }
    _bstr_t GetLargeDevicePicturePath(const _bstr_t& name) override
    {
        return name.length() == 0 ? _bstr_t(u"/dtm/Pictures/KR70_large.png") : _bstr_t(u"");
    }
    _bstr_t GetDeviceIconPath(const _bstr_t&) override { return _bstr_t(u""); }
    _bstr_t GetAboutFilePath() override { return _bstr_t(u""); }
};

class MenuBuilder : public transmittertest::TransmitterMemories
{
protected:
    void SetUp() override
    {
        TransmitterMemories::SetUp();
        BuildBoth();
        m_registry.SelectMemoryById(1);
        m_builder = std::make_unique<CMenuBuilder>(&m_registry, &m_services, &m_frame, &m_audit, &m_methods);
        m_builder->SetBrandingManager(&m_pictures);
    }
    CUserInfo& User(const std::string& attributes)
    {
        m_users.push_back(std::make_unique<CUserInfo>());
        LoadUser(*m_users.back(), attributes);
        return *m_users.back();
    }
    _bstr_t Whole(CUserInfo& user, const char* progId = "Online", LONG kind = 2)
    {
        return m_builder->GetLayoutDescription(&user, Text(progId), kind);
    }
    _bstr_t View(CUserInfo& user, LONG viewId, const char* progId = "Online", LONG kind = 2)
    {
        return m_builder->GetLayoutDescription(&user, Text(progId), kind, viewId);
    }
    static Strings Ids(const _bstr_t& layout) { return Values(layout, "//Entry", "assignedApplicationViewId"); }

    RecordingAudit m_audit;
    RecordingNotification m_frame;
    StandInMethods m_methods;
    Pictures m_pictures;
    std::vector<std::unique_ptr<CUserInfo>> m_users;
    std::unique_ptr<CMenuBuilder> m_builder;
};
} // namespace

TEST_F(MenuBuilder, MenusAreNumberedAcrossTreesAndFoundByName)
{
    m_builder->CreateRoot(_bstr_t(u"Online"), false);
    m_builder->AddMenu(_bstr_t(u"{a}"), _bstr_t(u""), true);
    m_builder->AddMenu(_bstr_t(u"{b}"), _bstr_t(u"named"), true);
    m_builder->EndMenu();
    EXPECT_EQ(49999, m_builder->EndMenu()->GetId());
    m_builder->CreateRoot(_bstr_t(u"Offline"), true);
    m_builder->AddMenu(_bstr_t(u"{c}"), _bstr_t(u""), true);
    m_builder->EndMenu();
    m_builder->CreateRoot(_bstr_t(u"Online"), false); // a second root for the same control is never used
    m_builder->AddMenu(_bstr_t(u"{d}"), _bstr_t(u""), true);
    m_builder->EndMenu();

    struct Case
    {
        const char* progId;
        const char* name;
        LONG expected; // 0: not found
    };
    const std::vector<Case> cases = {
        {"Online", "MenuItem50001", 50001}, {"Online", "named", 50002},     {"Offline", "MenuItem50003", 50003},
        {"Online", "MenuItem50003", 0},     {"Online", "MenuItem50004", 0}, {"Online", "no such name", 0},
        {"Nobody", "MenuItem50001", 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        IMenuItem* found = m_builder->FindMenu(1, Text(c.progId), Text(c.name));
        EXPECT_EQ(c.expected, found == nullptr ? 0 : found->GetId());
    }
    CUserInfo& observer = User("userLevel='observer'");
    EXPECT_EQ((Strings{"50001", "50002"}), Ids(Whole(observer)));
    EXPECT_EQ("1", Attribute(Whole(observer, "Offline"), "/UILayoutDescription/NavigationArea", "hide"));
    EXPECT_EQ("0", Attribute(View(observer, 50003, "Offline"), "/UILayoutDescription/NavigationArea", "hide"));
    EXPECT_EQ(0, Count(View(observer, 50004), "//GenericView[@viewId='50004']"));
}

TEST_F(MenuBuilder, UserGroupsDecideWhichMenusAndViewsAUserGets)
{
    m_builder->CreateRoot(_bstr_t(u"Online"), false);
    m_builder->AddMenu(_bstr_t(u"{open}"), _bstr_t(u""), true); // 50001
    m_builder->AddMenu(_bstr_t(u"{hidden}"), _bstr_t(u""), false); // 50002: invisible
    m_builder->AddMenu(_bstr_t(u"{below hidden}"), _bstr_t(u""), true); // 50003
    m_builder->EndMenu();
    m_builder->EndMenu();
    m_builder->EndMenu();
    m_builder->AddMenu(_bstr_t(u"{service}"), _bstr_t(u""), true); // 50004
    for (LONG bits : {32, 16, 8, 4})
        m_builder->SetItemAttribute(bits);
    m_builder->AddMenu(_bstr_t(u"{service child}"), _bstr_t(u""), true); // 50005: no groups of its own
    m_builder->AddTextItem(_bstr_t(u"x"), true);
    m_builder->EndMenu();
    m_builder->EndMenu();
    m_builder->AddMenu(_bstr_t(u"{never closed}"), _bstr_t(u""), true); // 50006

    IMenuItem* service = m_builder->FindMenu(4, _bstr_t(u"Online"), _bstr_t(u"MenuItem50004"));
    ASSERT_NE(nullptr, service);
    EXPECT_EQ(60, service->GetAttributes());
    EXPECT_EQ(63, service->GetChild(0)->GetAttributes());

    struct Case
    {
        const char* user;
        LONG mask;
        Strings entries;
    };
    const std::vector<Case> cases = {
        {"userLevel='observer'", 1, {"50001"}},
        {"userLevel='operator'", 2, {"50001"}},
        {"userLevel='maintenance'", 4, {"50001", "50004", "50005"}},
        {"userLevel='planningEngineer'", 8, {"50001", "50004", "50005"}},
        {"userLevel='observer' oemService='1'", 17, {"50001", "50004", "50005"}},
        {"userLevel='operator' administrator='1'", 34, {"50001", "50004", "50005"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.user);
        CUserInfo& user = User(c.user);
        EXPECT_EQ(c.mask, CMenuBuilder::UserMask(&user));
        EXPECT_EQ(c.entries, Ids(Whole(user)));
        const bool service = c.entries.size() > 1;
        // A view below a menu the user may not see is refused like the menu itself.
        EXPECT_EQ(service ? 1 : 0, Count(View(user, 50004), "//GenericView[@viewId='50004']"));
        EXPECT_EQ(service ? 1 : 0, Count(View(user, 50005), "//GenericView[@viewId='50005']"));
        EXPECT_EQ(service, m_builder->FindMenu(c.mask, _bstr_t(u"Online"), _bstr_t(u"MenuItem50005")) != nullptr);
        // A hidden menu is left out of the tree, its view is not access-controlled.
        EXPECT_EQ(1, Count(View(user, 50003), "//GenericView[@viewId='50003']"));
        // The menu that was never closed keeps no groups: nobody sees it.
        EXPECT_EQ(0, Count(View(user, 50006), "//GenericView[@viewId='50006']"));
    }
    EXPECT_EQ(kBare, Utf8(View(User("userLevel='observer'"), 50005)));
}

TEST_F(MenuBuilder, TheNavigationTreeNestsEntriesAndKeepsOnlyTheEmptyView)
{
    m_builder->CreateRoot(_bstr_t(u"Online"), false);
    m_builder->AddMenu(_bstr_t(u"{process_variables}"), _bstr_t(u""), true);
    m_builder->AddParameterItem(21, true, false);
    m_builder->AddMenu(_bstr_t(u"plain"), _bstr_t(u""), true);
    m_builder->EndMenu();
    m_builder->EndMenu();
    CUserInfo& user = User("userLevel='observer'");
    const _bstr_t layout = Whole(user);
    EXPECT_EQ("Online", Attribute(layout, "/UILayoutDescription", "progId"));
    EXPECT_EQ("0", Attribute(layout, "/UILayoutDescription/NavigationArea", "hide"));
    EXPECT_EQ("1", Attribute(layout, "/UILayoutDescription/ApplicationArea", "enableIconTooltip"));
    EXPECT_EQ((Strings{"0"}), Values(layout, "//GenericView", "viewId"));
    EXPECT_EQ(Utf8(GetText(Text("process_variables"))),
              Attribute(layout, "/UILayoutDescription/NavigationArea/Entry", "label"));
    EXPECT_EQ("RootItem", Attribute(layout, "/UILayoutDescription/NavigationArea/Entry", "tag"));
    EXPECT_EQ("plain", Attribute(layout, "/UILayoutDescription/NavigationArea/Entry/Entry", "label"));
    EXPECT_EQ("<none>", Attribute(layout, "/UILayoutDescription/NavigationArea/Entry/Entry", "tag"));
    EXPECT_EQ((Strings{"label", "assignedApplicationViewId", "tag"}),
              AttributeNames(Parse(layout)->selectSingleNode(_bstr_t(u"//Entry"))));

    const _bstr_t view = View(user, 50001);
    EXPECT_EQ((Strings{"0", "50001"}), Values(view, "/UILayoutDescription/ApplicationArea/GenericView", "viewId"));
    EXPECT_EQ("SingleColumnLayout", Attribute(view, "//GenericView[@viewId='50001']", "layoutManager"));

    // A control without a tree: the translated template, or the bare template for a view.
    const _bstr_t none = Whole(user, "Nobody");
    EXPECT_EQ("<none>", Attribute(none, "/UILayoutDescription", "progId"));
    EXPECT_EQ("<none>", Attribute(none, "/UILayoutDescription/NavigationArea", "hide"));
    EXPECT_EQ(kBare, Utf8(View(user, 50001, "Nobody")));
    EXPECT_THROW(Whole(user, "Online", 7), std::exception);
}

TEST_F(MenuBuilder, EachParameterTypeGetsItsControl)
{
    CParameterFactory factory(&m_online, nullptr);
    CNumericParameter* unknownType = factory.CreateNumericParameter(901, _bstr_t(u"odd"), 10);
    unknownType->m_type = 14;
    m_online.GetNumericParameter(21)->SetEditFormat(_bstr_t(u"%.4f"));
    auto* leds = dynamic_cast<CBitEnumParameter*>(m_online.GetParameter(44));
    ASSERT_NE(nullptr, leds);
    leds->SetPresentation(1);
    m_online.GetPrimitiveParameter(26)->SetVisible(false);

    m_builder->CreateRoot(_bstr_t(u"Online"), false);
    m_builder->AddMenu(_bstr_t(u"{menu}"), _bstr_t(u""), true);
    const std::vector<std::pair<ULONG, bool>> entries = {
        {21, true},  {35, false}, {14, true},     {12, true}, {44, false}, {31, true}, {96, true},
        {32, false}, {901, false}, {41000, false}, {26, false}, {4711, false}, {22, false},
    };
    for (const auto& [id, readOnly] : entries)
        m_builder->AddParameterItem(id, true, readOnly);
    m_builder->AddParameterItem(34, false, false); // an invisible entry
    m_builder->EndMenu();

    const _bstr_t view = View(User("userLevel='observer'"), 50001);
    const char* controls = "//GenericView[@viewId='50001']/*";
    EXPECT_EQ((Strings{"FdtCaptionControl", "FdtNumericControl", "FdtNumericControl", "FdtComboBoxControl",
                       "FdtBitEnumeratedControl", "FdtLEDControl", "FdtPackedAsciiControl", "FdtTextControl",
                       "FdtDatePickerControl", "FdtNumericControl"}),
              Names(view, controls));
    EXPECT_EQ((Strings{"<none>", "21", "35", "14", "12", "44", "31", "96", "32", "22"}), Values(view, controls, "tag"));
    EXPECT_EQ((Strings{"<none>", "0", "<none>", "0", "<none>", "<none>", "0", "0", "<none>", "<none>"}),
              Values(view, controls, "enabled"));
    EXPECT_EQ((Strings{"tag", "enabled", "editFormat"}),
              AttributeNames(Parse(view)->selectSingleNode(_bstr_t(u"//FdtNumericControl[@tag='21']"))));
    EXPECT_EQ("%.4f", Attribute(view, "//FdtNumericControl[@tag='21']", "editFormat"));

    auto* flags = dynamic_cast<CBitEnumParameter*>(m_online.GetParameter(12));
    const Strings bitValues = Values(view, "//FdtBitEnumeratedControl/BitEnumeratorList/BitEnumerator", "value");
    ASSERT_EQ(static_cast<size_t>(flags->GetBitCount()), bitValues.size());
    const ULONG first = static_cast<ULONG>(flags->GetBitValueAt(0));
    EXPECT_EQ(std::to_string(first), bitValues[0]);
    EXPECT_EQ(Utf8(GetText(flags->GetBitLabel(first))),
              Attribute(view, "//FdtBitEnumeratedControl/BitEnumeratorList/BitEnumerator", "label"));
    EXPECT_EQ("ok", Attribute(view, "//FdtLEDControl/BitEnumeratorList/BitEnumerator", "status"));
}

TEST_F(MenuBuilder, TextsImagesMethodsAndEmptyMenus)
{
    m_builder->CreateRoot(_bstr_t(u"Online"), false);
    m_builder->AddTextItem(_bstr_t(u"root entry"), true);
    m_builder->AddMenu(_bstr_t(u"{empty}"), _bstr_t(u""), true); // 50001
    m_builder->EndMenu();
    m_builder->AddMenu(_bstr_t(u"{rows}"), _bstr_t(u""), true); // 50002
    m_builder->AddTextItem(_bstr_t(u""), true);
    m_builder->AddTextItem(_bstr_t(u"Actual values"), true);
    m_builder->AddTextItem(_bstr_t(u"invisible"), false);
    m_builder->AddStaticTextItem(_bstr_t(u"{sec}"), true);
    m_builder->AddImageItem(_bstr_t(u"/pictures/a.png"));
    m_builder->AddMethodItem(_bstr_t(u"menu_zero"), true);
    m_builder->AddMethodItem(_bstr_t(u"hidden_method"), true);
    m_builder->AddMethodItem(_bstr_t(u"orphan"), true);
    m_builder->AddMethodItem(_bstr_t(u"menu_span"), false);
    m_builder->AddIndexedParameterItem(42000, {{1, 0}}, true, false);
    m_builder->EndMenu();
    m_builder->AddMenu(_bstr_t(u"{broken}"), _bstr_t(u""), true); // 50003
    m_builder->AddMethodItem(_bstr_t(u"no_such_method"), true);
    m_builder->EndMenu();

    CUserInfo& user = User("userLevel='operator'");
    const _bstr_t empty = View(user, 50001);
    EXPECT_EQ((Strings{"FdtCaptionControl", "FdtImageControl"}), Names(empty, "//GenericView[@viewId='50001']/*"));
    EXPECT_EQ("/dtm/Pictures/KR70_large.png", Attribute(empty, "//FdtImageControl", "imagePath"));

    const _bstr_t rows = View(user, 50002);
    const char* controls = "//GenericView[@viewId='50002']/*";
    EXPECT_EQ((Strings{"FdtCaptionControl", "FdtCaptionControl", "FdtCaptionControl", "FdtStaticTextControl",
                       "FdtImageControl", "FdtButtonControl"}),
              Names(rows, controls));
    EXPECT_EQ((Strings{Utf8(GetText(Text("rows"))), "", "Actual values", Utf8(GetText(Text("sec"))), "<none>",
                       "<none>"}),
              Values(rows, controls, "label"));
    EXPECT_EQ("/pictures/a.png", Attribute(rows, "//FdtImageControl", "imagePath"));
    EXPECT_EQ("menu_zero", Attribute(rows, "//FdtButtonControl", "tag"));

    // A method name the name lookup does not know spoils the whole view.
    EXPECT_EQ(kBare, Utf8(View(user, 50003)));
    // The root menu's view shows its own entries.
    EXPECT_EQ((Strings{"", "root entry"}), Values(View(user, 49999), "//GenericView[@viewId='49999']/*", "label"));
}

TEST_F(MenuBuilder, BuildingWithoutATreeIsRefusedAndTheHelpersAnswerSafely)
{
    EXPECT_THROW(m_builder->AddMenu(_bstr_t(u"x"), _bstr_t(u""), true), std::logic_error);
    EXPECT_THROW(m_builder->AddParameterItem(21, true, false), std::logic_error);
    m_builder->CreateRoot(_bstr_t(u"Online"), false);
    EXPECT_EQ(nullptr, m_builder->EndMenu()); // the root stays current
    m_builder->AddMenu(_bstr_t(u"x"), _bstr_t(u""), true);
    m_builder->EndMenu();
    IMenuItem* menu = m_builder->FindMenu(63, _bstr_t(u"Online"), _bstr_t(u"MenuItem50001"));
    ASSERT_NE(nullptr, menu);
    EXPECT_EQ(50001, menu->GetId());

    EXPECT_EQ(m_online.GetPrimitiveParameter(21), m_builder->GetPrimitiveParameter(2, 21));
    EXPECT_EQ(nullptr, m_builder->GetPrimitiveParameter(2, 41000));
    EXPECT_EQ(nullptr, m_builder->GetPrimitiveParameter(9, 21));
    std::unique_ptr<CMenuUpdater> updater = m_builder->CreateUpdater(1);
    EXPECT_EQ(&m_offline, updater->GetMemory());
    updater->Update();
}

// Trees built once and shared by two builders: both answer them and register
// their names; a builder that builds further gets a copy of its own first, so
// the other builder and the shared trees stay as they were.
TEST_F(MenuBuilder, BuildersSharingTreesSeeTheirOwnChangesOnly)
{
    auto trees = std::make_shared<CMenuTrees>();
    trees->CreateRoot(_bstr_t(u"Online"), false);
    trees->AddMenu(_bstr_t(u"{a}"), _bstr_t(u"shared_menu"), true);
    trees->AddTextItem(_bstr_t(u"{caption}"), true);
    trees->EndMenu();
    CMenuBuilder other(&m_registry, &m_services, &m_frame, &m_audit, &m_methods);
    m_builder->ShareTrees(trees);
    other.ShareTrees(trees);
    EXPECT_THROW(other.ShareTrees(trees), std::logic_error);
    EXPECT_THROW(CMenuBuilder(&m_registry, &m_services, &m_frame, &m_audit, &m_methods).ShareTrees(nullptr),
                 std::invalid_argument);

    CUserInfo& user = User("userLevel='maintenance'");
    IMenuItem* shared = other.FindMenu(63, _bstr_t(u"Online"), _bstr_t(u"shared_menu"));
    ASSERT_NE(nullptr, shared);
    EXPECT_EQ(shared, m_builder->FindMenu(63, _bstr_t(u"Online"), _bstr_t(u"shared_menu")));
    EXPECT_EQ(Strings{"50001"}, Ids(Whole(user)));

    m_builder->AddMenu(_bstr_t(u"{b}"), _bstr_t(u""), true);
    m_builder->AddTextItem(_bstr_t(u"{more}"), true);
    m_builder->EndMenu();

    EXPECT_EQ((Strings{"50001", "50002"}), Ids(Whole(user)));
    EXPECT_EQ(Strings{"50001"}, Ids(other.GetLayoutDescription(&user, _bstr_t(u"Online"), 2)));
    EXPECT_EQ(1u, trees->Names().size());
    EXPECT_EQ(1, shared->GetEntryCount());
    IMenuItem* copied = m_builder->FindMenu(63, _bstr_t(u"Online"), _bstr_t(u"shared_menu"));
    ASSERT_NE(nullptr, copied);
    EXPECT_NE(shared, copied);
    EXPECT_EQ(1, copied->GetEntryCount());
    EXPECT_EQ(shared, other.FindMenu(63, _bstr_t(u"Online"), _bstr_t(u"shared_menu")));
    EXPECT_EQ(50002u, m_services.GetNameLookup()->GetIDForName(_bstr_t(u"MenuItem50002")));
}
