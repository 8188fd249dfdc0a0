// The transmitter's menu trees: the calls the menu initializer makes, and
// what each user level sees of them online and offline through the menu
// builder on the real dictionary.
#include "Contracts/UiKinds.h"
#include "TransmitterModelFixture.h"

#include "DeviceModel/UI/IMenuBuilder.h"
#include "DeviceModel/UI/ISharedMenuTrees.h"
#include "DeviceModel/UI/MenuBuilder.h"
#include "DeviceModel/UI/MenuUpdater.h"
#include "DtmSpecific/MenuInitializer.h"
#include "DtmSpecific/MenuTable.h"
#include "Dtm/DeviceModel/UserInfo.h"
#include "Framework/LanguageSupport.h"
#include "Framework/LanguageSupportImpl.h"
#include "Framework/XMLLoaderImpl.h"
#include "../DeviceModel/UI/UIServiceDoubles.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <stdexcept>

using namespace transmittertest;
using uitest::Attribute;
using uitest::Count;
using uitest::Names;
using uitest::Text;
using uitest::Values;

namespace
{
using Strings = std::vector<std::string>;

// Records the initializer's calls as lines; optionally fails at one call.
class RecordingMenuBuilder : public IMenuBuilder
{
public:
    // Calls are counted from 1, so failAt names the call that throws, and the default 0 matches no
    // call and never fails.
    explicit RecordingMenuBuilder(size_t failAt = 0) : m_failAt(failAt) {}
    void CreateRoot(const _bstr_t& progId, bool hide) override { Add("root " + Utf8(progId) + (hide ? " hidden" : "")); }
    void AddParameterItem(ULONG id, bool visible, bool readOnly) override
    {
        // A suffix is written only for a departure from visible and writable, so "parameter 34"
        // alone means both. Tests search for these suffixes, and their wording must stay in step.
        Add("parameter " + std::to_string(id) + (readOnly ? " read-only" : "") + (visible ? "" : " invisible"));
    }
    void AddMethodItem(const _bstr_t& name, bool visible) override
    {
        Add("method " + Utf8(name) + (visible ? "" : " invisible"));
    }
    void AddTextItem(const _bstr_t& text, bool visible) override
    {
        Add("text '" + Utf8(text) + "'" + (visible ? "" : " invisible"));
    }
    void AddStaticTextItem(const _bstr_t&, bool) override { Add("static text"); }
    void AddIndexedParameterItem(ULONG, const std::vector<MenuIndexEntry>&, bool, bool) override { Add("indexed"); }
    void SetItemAttribute(LONG bits) override { Add("attribute " + std::to_string(bits)); }
    void AddMenu(const _bstr_t& label, const _bstr_t& name, bool visible) override
    {
        // Only the fact that a name was given is recorded, not the name itself, because the trees
        // are expected to leave it empty.
        Add("menu " + Utf8(label) + (name.length() > 0 ? " named" : "") + (visible ? "" : " invisible"));
    }
    // The null result stands in for the menu item. The call-order test still expects the trees to
    // run to their last "end", so initializer code that uses the result has to accept null.
    IMenuItem* EndMenu() override
    {
        Add("end");
        return nullptr;
    }
    // The three lookups add no line, so a query made while the trees are built cannot shift the
    // recorded positions or failAt.
    IMenuItem* FindMenu(LONG, const _bstr_t&, const _bstr_t&) override { return nullptr; }
    std::unique_ptr<CMenuUpdater> CreateUpdater(LONG) override { return nullptr; }
    IPrimitiveParameter* GetPrimitiveParameter(LONG, ULONG) override { return nullptr; }
    void AddImageItem(const _bstr_t&) override { Add("image"); }

    Strings calls;

private:
    void Add(const std::string& call)
    {
        // Tested before the call is stored: calls.size() + 1 is the number of the call being made.
        // With failAt 5 the throw comes when four lines are held, and the fifth is not kept.
        if (m_failAt != 0 && calls.size() + 1 == m_failAt)
            throw std::runtime_error("menu builder out of order");
        calls.push_back(call);
    }
    size_t m_failAt;
};

// A recording builder that can also take the trees the process shares.
class SharingMenuBuilder : public RecordingMenuBuilder, public ISharedMenuTrees
{
public:
    // The answer to HasTrees is fixed here and does not change after ShareTrees, so a test chooses
    // the initializer's route by this argument alone.
    explicit SharingMenuBuilder(bool hasTrees) : m_hasTrees(hasTrees) {}
    bool HasTrees() const override { return m_hasTrees; }
    // Handovers are appended rather than overwritten, so that a second one to the same builder
    // would show in the size of the list.
    void ShareTrees(std::shared_ptr<const CMenuTrees> trees) override { shared.push_back(std::move(trees)); }

    std::vector<std::shared_ptr<const CMenuTrees>> shared;

private:
    bool m_hasTrees;
};

// Counts the lines that start with the prefix. The blank that callers put after a word matters:
// "text " counts "text ''" but not "static text", and "menu " does not count "method ...".
size_t CountPrefix(const Strings& calls, const std::string& prefix)
{
    size_t n = 0;
    // rfind with position 0 can match only at the start of the line, which makes it a starts-with
    // test.
    for (const std::string& call : calls)
        n += call.rfind(prefix, 0) == 0 ? 1 : 0;
    return n;
}

// Runs the real builder over the online and offline memories, with recording doubles for its other
// services. Tests read the layouts and view data as XML, while Whole and View keep the control's
// progId and the memory number paired.
class MenuTrees : public TransmitterMemories
{
protected:
    void SetUp() override
    {
        TransmitterMemories::SetUp();
        BuildBoth();
        // Memory 2 is the online one and memory 1 the offline one, the same numbers that Whole and
        // View pass with their requests.
        m_registry.SelectMemoryById(2);
        // The builder is given the addresses of members of this fixture and its base, so they have
        // to outlive it.
        m_builder = std::make_unique<CMenuBuilder>(&m_registry, &m_services, &m_frame, &m_audit, &m_methods);
        CMenuInitializer(m_builder.get()).Initialize();
        // Starts the tests from an empty error log, so a later count of one error belongs to the
        // test itself. A failure here is fatal in SetUp, and the test body is then not run.
        ASSERT_TRUE(m_log.Errors().empty());
    }
    // Makes a user from the given XML attributes. The fixture owns it, so the reference stays good
    // until the test ends.
    CUserInfo& User(const std::string& attributes)
    {
        // Held through a pointer because the vector may move its elements when it grows.
        // References handed out earlier still point to the same users.
        m_users.push_back(std::make_unique<CUserInfo>());
        uitest::LoadUser(*m_users.back(), attributes);
        return *m_users.back();
    }
    // Asking without a view id gives the whole-control layout with the navigation tree.
    _bstr_t Whole(CUserInfo& user, bool online)
    {
        return online ? m_builder->GetLayoutDescription(&user, _bstr_t(u"KR70OnlineUI.UICtrl"), 2)
                      : m_builder->GetLayoutDescription(&user, _bstr_t(u"KR70OfflineUI.UICtrl"), 1);
    }
    // The same request narrowed to one view by the fourth argument. A view that the user may not
    // see, or that belongs to the other control, comes back without a GenericView of that id.
    _bstr_t View(CUserInfo& user, bool online, LONG viewId)
    {
        return online ? m_builder->GetLayoutDescription(&user, _bstr_t(u"KR70OnlineUI.UICtrl"), 2, viewId)
                      : m_builder->GetLayoutDescription(&user, _bstr_t(u"KR70OfflineUI.UICtrl"), 1, viewId);
    }
    // "id[child child]" of the navigation tree.
    static std::string Tree(IXMLDOMNodePtr parent)
    {
        std::string text;
        // The relative path "Entry" matches direct children only. Deeper entries are reached by
        // the recursion, which is what gives the brackets their nesting.
        IXMLDOMNodeListPtr entries = parent->selectNodes(_bstr_t(u"Entry"));
        for (LONG n = 0; n < entries->Getlength(); ++n)
        {
            IXMLDOMNodePtr entry = entries->Getitem(n);
            // The separator is chosen while text still holds only the earlier siblings, so the
            // first entry gets no leading blank.
            text += (text.empty() ? "" : " ") + Attribute(entry, ".", "assignedApplicationViewId");
            const std::string children = Tree(entry);
            // Leaves get no brackets: 50002 with the one child 50003 gives "50002[50003]", and a
            // childless 50006 stays "50006".
            if (!children.empty())
                text += "[" + children + "]";
        }
        return text;
    }
    static std::string Tree(const _bstr_t& layout)
    {
        // Starting at NavigationArea makes the root menus the first level: two entries online, one
        // offline.
        return Tree(uitest::Parse(layout)->selectSingleNode(_bstr_t(u"/UILayoutDescription/NavigationArea")));
    }

    // Members are destroyed in reverse order of declaration, so the doubles and users declared
    // ahead of m_builder are still alive when the builder goes.
    uitest::RecordingAudit m_audit;
    uitest::RecordingNotification m_frame;
    uitest::StandInMethods m_methods;
    std::vector<std::unique_ptr<CUserInfo>> m_users;
    std::unique_ptr<CMenuBuilder> m_builder;
};

// Ids follow the order in which menus are opened, across both trees: 50001 to 50018 online, then
// 50019 to 50039 offline, 39 together. A restricted menu keeps its number when hidden, so this
// list jumps from 50007 to 50011. A menu inserted in the tables shifts the ids after it.
const char kOnlineForAll[] = "50001[50002[50003] 50004[50005] 50006 50007 50011 50012] 50013[50014 50015 50016 50017 50018]";
const char kOnlineForService[] =
    "50001[50002[50003] 50004[50005] 50006 50007 50008 50009 50010 50011 50012] 50013[50014 50015 50016 50017 50018]";
// Against the service list, 50023, 50028 and 50030 are absent here. Their parents stay, because
// each still has a menu that these users see.
const char kOfflineForAll[] = "50019[50020[50021] 50022[50024] 50025[50026 50027 50029] 50031[50032 50033 50034 50035 "
                              "50036 50037 50038 50039]]";
const char kOfflineForService[] = "50019[50020[50021] 50022[50023 50024] 50025[50026 50027[50028] 50029 50030] "
                                  "50031[50032 50033 50034 50035 50036 50037 50038 50039]]";
} // namespace

TEST(MenuTreeCalls, ABuilderThatTakesSharedTreesGetsTheProcesssOneSetAndBuildsNone)
{
    SharingMenuBuilder first(false);
    SharingMenuBuilder second(false);
    CMenuInitializer(&first).Initialize();
    CMenuInitializer(&second).Initialize();
    // Fatal, because front() on an empty vector is undefined.
    ASSERT_EQ(1u, first.shared.size());
    ASSERT_EQ(1u, second.shared.size());
    EXPECT_NE(nullptr, first.shared.front());
    // Compares the pointers, not the contents: two equal but separately built sets would fail.
    EXPECT_EQ(first.shared.front(), second.shared.front());
    EXPECT_TRUE(first.calls.empty());
    EXPECT_TRUE(second.calls.empty());

    // A builder that holds trees already has them built through its calls.
    SharingMenuBuilder holding(true);
    CMenuInitializer(&holding).Initialize();
    EXPECT_TRUE(holding.shared.empty());
    // One root per control shows that both trees went through the calls this time.
    EXPECT_EQ(2u, CountPrefix(holding.calls, "root "));
}

TEST(MenuTreeCalls, TheInitializerMakesTheTreesCallsInOrder)
{
    RecordingMenuBuilder builder;
    CMenuInitializer(&builder).Initialize();
    const Strings& calls = builder.calls;
    EXPECT_EQ(2u, CountPrefix(calls, "root "));
    // Equal numbers of "menu" and "end" lines mean that each opened menu is also closed.
    EXPECT_EQ(39u, CountPrefix(calls, "menu "));
    EXPECT_EQ(39u, CountPrefix(calls, "end"));
    // Includes the 16 read-only parameters counted next, since their lines start the same way.
    EXPECT_EQ(140u, CountPrefix(calls, "parameter "));
    size_t readOnly = 0;
    for (const std::string& call : calls)
        readOnly += call.find("read-only") != std::string::npos ? 1 : 0;
    EXPECT_EQ(16u, readOnly);
    EXPECT_EQ(12u, CountPrefix(calls, "method "));
    EXPECT_EQ(9u, CountPrefix(calls, "text "));
    // 24 agrees with four attribute calls for each of the six menus that the user-level test below
    // treats as restricted.
    EXPECT_EQ(24u, CountPrefix(calls, "attribute "));
    for (const char* unused : {"static text", "indexed", "image"})
        EXPECT_EQ(0u, CountPrefix(calls, unused));
    // The recorder writes "invisible" only for visible == false, so its absence shows that the
    // trees hide nothing by that flag. What a user level does not see is settled by the
    // attributes.
    for (const std::string& call : calls)
        EXPECT_EQ(std::string::npos, call.find("invisible")) << call;
    for (const std::string& call : calls)
        EXPECT_EQ(std::string::npos, call.find(" named")) << call;

    // The opening of the online tree and the sensor-trim menu, call for call.
    const Strings opening(calls.begin(), calls.begin() + 12);
    // {PV Chart} is opened before {process_variables} has its "end", so it is a child of that
    // menu. It is the third menu opened, which makes it 50003 inside 50002 in the navigation tree.
    EXPECT_EQ((Strings{"root KR70OnlineUI.UICtrl", "menu {online_root_menu_Label}", "menu {process_variables}",
                       "parameter 34", "parameter 35", "parameter 14", "parameter 21", "parameter 17 read-only",
                       "parameter 15 read-only", "text ''", "parameter 0", "menu {PV Chart}"}),
              opening);
    const auto trim = std::find(calls.begin(), calls.end(), "menu {menu_sensor_trim_Label}");
    ASSERT_NE(calls.end(), trim);
    // The attributes 32, 16, 8 and 4 leave out the mask bits 1 and 2. This is the menu 50008,
    // which a plain observer or operator does not get.
    EXPECT_EQ((Strings{"menu {menu_sensor_trim_Label}", "attribute 32", "attribute 16", "attribute 8", "attribute 4",
                       "method sensor_a_upper_sensor_trim", "method sensor_a_lower_sensor_trim",
                       "method m_set_pv_zero", "text ''", "parameter 74 read-only", "parameter 73 read-only",
                       "parameter 15 read-only", "parameter 16 read-only", "end"}),
              Strings(trim, trim + 14));
    // The linearisation table alternates x and y from 0 to 20 with a caption after the tenth pair.
    const auto table = std::find(calls.begin(), calls.end(), "menu {linearization_tab_Label}");
    ASSERT_NE(calls.end(), table);
    // Offset 0 is the menu line and four more calls precede the parameters, so pair n of the first
    // ten stands at 5 + 2n and 6 + 2n. Both ids count down: x is 123 - n and y is 144 - n.
    EXPECT_EQ("parameter 123", *(table + 5));
    EXPECT_EQ("parameter 144", *(table + 6));
    // Pair 9, the tenth: offset 5 + 18 = 23, with x = 123 - 9 = 114 and y = 144 - 9 = 135.
    EXPECT_EQ("parameter 114", *(table + 23));
    EXPECT_EQ("parameter 135", *(table + 24));
    EXPECT_EQ("text ''", *(table + 25));
    // After the caption at 25 the offsets move on by one. Pair 10 starts at 26 with 123 - 10 =
    // 113, and pair 20 ends at 47 with 144 - 20 = 124. That makes 21 pairs, or 42 parameters.
    EXPECT_EQ("parameter 113", *(table + 26));
    EXPECT_EQ("parameter 124", *(table + 47));
    EXPECT_EQ("end", *(table + 48));
    EXPECT_EQ("end", calls.back());
}

TEST(MenuTreeCalls, EveryMenuLabelIsAKeyWithAnEnglishText)
{
    LoadEnglishTexts();
    // A work list replaces recursion. It holds the addresses of table rows and is used after the
    // loop that fills it, so the rows returned by MenuTrees() have to outlive that loop.
    std::vector<const kr70::transmitter::MenuRow*> pending;
    for (const kr70::transmitter::MenuTree& tree : kr70::transmitter::MenuTrees())
        for (const kr70::transmitter::MenuRow& menu : tree.menus)
            pending.push_back(&menu);
    size_t menus = 0;
    while (!pending.empty())
    {
        const kr70::transmitter::MenuRow* menu = pending.back();
        pending.pop_back();
        ++menus;
        // At least one character between the braces. The check is fatal because front(), back()
        // and substr() below rely on it.
        ASSERT_GT(menu->label.size(), 2u);
        EXPECT_EQ('{', menu->label.front());
        EXPECT_EQ('}', menu->label.back());
        // The key is the label without its braces: "{PV Chart}" has 10 characters, and substr(1,
        // 8) gives "PV Chart".
        EXPECT_TRUE(GetLanguageSupport()->HasText(Text(menu->label.substr(1, menu->label.size() - 2).c_str())))
            << menu->label;
        for (const kr70::transmitter::MenuRow& child : menu->children)
            pending.push_back(&child);
    }
    // The same 39 as the menu calls counted above, so the walk has reached the nested rows too and
    // the label checks have not passed on a partial list.
    EXPECT_EQ(39u, menus);
}

TEST(MenuTreeCalls, AFailingBuilderStopsTheTreesAndIsLogged)
{
    RecordingLogger log;
    // By the opening listed above, the fifth call is "parameter 35", made while two menus are
    // open.
    RecordingMenuBuilder builder(5);
    CMenuInitializer(&builder).Initialize(); // does not throw
    // Exactly four lines also shows that no "end" is sent for the open menus after the failure.
    EXPECT_EQ(4u, builder.calls.size());
    ASSERT_EQ(1u, log.Errors().size());
    EXPECT_NE(std::string::npos, log.Errors()[0].position.find("CMenuInitializer::Initialize"));

    // A null builder takes the same route: no exception leaves Initialize, and the error count
    // goes from one to two.
    CMenuInitializer(nullptr).Initialize();
    EXPECT_EQ(2u, log.Errors().size());
}

TEST_F(MenuTrees, EachUserLevelSeesItsMenusOnlineAndOffline)
{
    struct Case
    {
        const char* user;
        bool service;
    };
    // Either flag is enough on its own: an observer with oemService or an operator with
    // administrator gets the same trees as a maintenance user.
    const std::vector<Case> cases = {
        {"userLevel='observer'", false},
        {"userLevel='operator'", false},
        {"userLevel='maintenance'", true},
        {"userLevel='planningEngineer'", true},
        {"userLevel='observer' oemService='1'", true},
        {"userLevel='operator' administrator='1'", true},
        {"userLevel='planningEngineer' administrator='1' oemService='1'", true},
    };
    // View id, then whether it belongs to the online control, then its label key. These are the
    // ids by which the "ForAll" and "ForService" trees differ, and they change together with those
    // strings.
    const std::map<LONG, std::pair<bool, std::string>> restricted = {
        {50008, {true, "{menu_sensor_trim_Label}"}},
        {50009, {true, "{analog_output_submenu_Label}"}},
        {50010, {true, "{return_to_factory_settings_Label}"}},
        {50023, {false, "{last_trim_points_Label}"}},
        {50028, {false, "{analog_output_last_trim_points_Label}"}},
        {50030, {false, "{linearization_tab_Label}"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.user);
        CUserInfo& user = User(c.user);
        const _bstr_t online = Whole(user, true);
        const _bstr_t offline = Whole(user, false);
        EXPECT_EQ(c.service ? kOnlineForService : kOnlineForAll, Tree(online));
        EXPECT_EQ(c.service ? kOfflineForService : kOfflineForAll, Tree(offline));
        // Only the root menus carry the tag, two online and one offline. The check on nested
        // entries below shows that it goes no deeper.
        EXPECT_EQ((Strings{"RootItem", "RootItem"}), Values(online, "/UILayoutDescription/NavigationArea/Entry", "tag"));
        EXPECT_EQ((Strings{"RootItem"}), Values(offline, "/UILayoutDescription/NavigationArea/Entry", "tag"));
        EXPECT_EQ(0, Count(online, "//Entry/Entry[@tag]"));
        EXPECT_EQ("KR70OnlineUI.UICtrl", Attribute(online, "/UILayoutDescription", "progId"));
        EXPECT_EQ("0", Attribute(offline, "/UILayoutDescription/NavigationArea", "hide"));
        for (const auto& [id, where] : restricted)
        {
            SCOPED_TRACE(id);
            const _bstr_t view = View(user, where.first, id);
            // The id has to be part of the query. A refused view still returns a template with one
            // GenericView, so counting bare GenericView elements would not tell the two apart.
            const std::string query = "//GenericView[@viewId='" + std::to_string(id) + "']";
            EXPECT_EQ(c.service ? 1 : 0, Count(view, query.c_str()));
            if (c.service)
            {
                // The table holds the key in braces and the view shows its text, so the key is
                // stripped and looked up before comparing.
                EXPECT_EQ(Utf8(GetText(Text(where.second.substr(1, where.second.size() - 2).c_str()))),
                          Attribute(view, (query + "/FdtCaptionControl").c_str(), "label"));
            }
            // The trees give their menus no name, so they are found under "MenuItem" and the id,
            // for example "MenuItem50008".
            const _bstr_t menuName = Text(("MenuItem" + std::to_string(id)).c_str());
            const _bstr_t progId = where.first ? _bstr_t(u"KR70OnlineUI.UICtrl") : _bstr_t(u"KR70OfflineUI.UICtrl");
            // A third check of the same restriction: the tree, the view and the lookup by user
            // mask have to agree, or a user could open a menu that the tree does not show.
            EXPECT_EQ(c.service, m_builder->FindMenu(CMenuBuilder::UserMask(&user), progId, menuName) != nullptr);
        }
        // Every menu of the trees has a view for the user who sees it in the tree.
        for (const std::string& id : Values(online, "//Entry", "assignedApplicationViewId"))
            EXPECT_EQ(1, Count(View(user, true, std::stol(id)), ("//GenericView[@viewId='" + id + "']").c_str()));
        for (const std::string& id : Values(offline, "//Entry", "assignedApplicationViewId"))
            EXPECT_EQ(1, Count(View(user, false, std::stol(id)), ("//GenericView[@viewId='" + id + "']").c_str()));
    }
    // Menus and views of one control are not served to the other.
    CUserInfo& engineer = User("userLevel='planningEngineer'");
    // 50021 is an offline view and 50002 an online one. The engineer may see both in their own
    // control, so the refusal comes from the control asked, not from the user level.
    EXPECT_EQ(0, Count(View(engineer, true, 50021), "//GenericView[@viewId='50021']"));
    EXPECT_EQ(0, Count(View(engineer, false, 50002), "//GenericView[@viewId='50002']"));
    // 50021 has no restriction, so each of the six mask bits finds it on its own.
    for (LONG mask : {1, 2, 4, 8, 16, 32})
        EXPECT_NE(nullptr, m_builder->FindMenu(mask, _bstr_t(u"KR70OfflineUI.UICtrl"), _bstr_t(u"MenuItem50021")));
}

// The online control opens its trend views by their fixed ids: the chart menus
// carry them, in every user's tree.
TEST_F(MenuTrees, TheChartMenusHaveTheTrendViewsIds)
{
    // The trend view ids are constants outside the menu table, while menu ids come from the order
    // of the menus. A menu added ahead of a chart in the table breaks this match and shows up
    // here.
    const std::pair<LONG, const char*> charts[] = {{PVTrendViewId, "{PV Chart}"}, {CurrentTrendViewId, "{Current Chart}"}};
    for (const auto& [viewId, label] : charts)
    {
        SCOPED_TRACE(label);
        IMenuItem* menu = m_builder->FindMenu(1, _bstr_t(u"KR70OnlineUI.UICtrl"),
                                              Text(("MenuItem" + std::to_string(viewId)).c_str()));
        ASSERT_NE(nullptr, menu);
        // The item holds the label as the key in braces. The translated text appears only in the
        // layout.
        EXPECT_EQ(label, Utf8(menu->GetLabel()));
    }
}

// A chart menu that the builder would number otherwise (here after a menu of
// another tree) is not left to open some other view: the trees stop there and
// the failure is logged.
TEST_F(MenuTrees, AChartMenuNumberedOtherwiseStopsTheTreesAndIsLogged)
{
    CMenuBuilder shifted(&m_registry, &m_services, &m_frame, &m_audit, &m_methods);
    shifted.CreateRoot(_bstr_t(u"Another.UICtrl"), false);
    // This menu takes the first number, so {PV Chart}, otherwise the third menu, becomes the
    // fourth and no longer has the id its trend view needs.
    shifted.AddMenu(_bstr_t(u"{another}"), _bstr_t(u""), true);
    shifted.EndMenu();
    CMenuInitializer(&shifted).Initialize();
    ASSERT_EQ(1u, m_log.Errors().size());
    EXPECT_NE(std::string::npos, m_log.Errors()[0].position.find("CMenuInitializer::Initialize"));
    // Joined so that the label is found whether the logger received it as message or as details.
    const std::string text = m_log.Errors()[0].message + " " + m_log.Errors()[0].details;
    EXPECT_NE(std::string::npos, text.find("{PV Chart}")) << text;
    // Had the trees gone on with numbers one higher, the offline root menu, otherwise 50019, would
    // be MenuItem50020. Mask 63 sets all six bits, so the null result is not a matter of user
    // level.
    EXPECT_EQ(nullptr, shifted.FindMenu(63, _bstr_t(u"KR70OfflineUI.UICtrl"), _bstr_t(u"MenuItem50020")));
}

TEST_F(MenuTrees, TheLinearisationViewForAPlanningEngineer)
{
    const _bstr_t view = View(User("userLevel='planningEngineer'"), false, 50030);
    const char* controls = "//GenericView[@viewId='50030']/*";
    const Strings names = Names(view, controls);
    // The menu's caption, 42 numeric controls and the caption between them make 44. Fatal, because
    // fixed positions are read below.
    ASSERT_EQ(44u, names.size());
    EXPECT_EQ("FdtCaptionControl", names[0]);
    EXPECT_EQ(Utf8(GetText(Text("linearization_tab_Label"))), Attribute(view, controls, "label"));
    // Positions 1 to 20 are the first ten pairs, 21 is the caption, and 22 to 43 are the remaining
    // eleven pairs.
    EXPECT_EQ(Strings(20, "FdtNumericControl"), Strings(names.begin() + 1, names.begin() + 21));
    EXPECT_EQ("FdtCaptionControl", names[21]);
    EXPECT_EQ("", Values(view, controls, "label")[21]);
    EXPECT_EQ(Strings(22, "FdtNumericControl"), Strings(names.begin() + 22, names.end()));
    // Only numeric controls are selected, so these indexes skip the captions: pair n is at 2n and
    // 2n + 1. Pair 20 is at 40 and 41, with 123 - 20 = 103 and 144 - 20 = 124.
    const Strings tags = Values(view, "//FdtNumericControl", "tag");
    EXPECT_EQ("123", tags[0]);
    EXPECT_EQ("144", tags[1]);
    EXPECT_EQ("103", tags[40]);
    EXPECT_EQ("124", tags[41]);
    // An observer gets the bare template.
    EXPECT_EQ(1, Count(View(User("userLevel='observer'"), false, 50030), "//GenericView"));
}

TEST_F(MenuTrees, TheZeroAndSpanViewForAnOperator)
{
    CUserInfo& operatorUser = User("userLevel='operator'");
    const _bstr_t view = View(operatorUser, true, 50007);
    const char* controls = "//GenericView[@viewId='50007']/*";
    EXPECT_EQ((Strings{"FdtCaptionControl", "FdtButtonControl", "FdtButtonControl", "FdtCaptionControl",
                       "FdtNumericControl", "FdtNumericControl", "FdtNumericControl", "FdtNumericControl"}),
              Names(view, controls));
    EXPECT_EQ((Strings{"<none>", "menu_span", "menu_zero", "<none>", "34", "35", "15", "16"}),
              Values(view, controls, "tag"));
    EXPECT_EQ("Actual values", Values(view, controls, "label")[3]);
    EXPECT_EQ((Strings{"0", "0", "0", "0"}), Values(view, "//FdtNumericControl", "enabled"));

    // The view's data: the buttons as online methods, the parameters disabled.
    const _bstr_t data = m_builder->GetViewData(&operatorUser, _bstr_t(u"KR70OnlineUI.UICtrl"), 2, 50007);
    EXPECT_EQ((Strings{"menu_span", "menu_zero", "34", "35", "15", "16"}), Values(data, "/ViewData/ControlData", "tag"));
    // The two kinds of entry do not mix: buttons have onlineMethod and no enabled, parameters the
    // reverse.
    EXPECT_EQ((Strings{"1", "1", "<none>", "<none>", "<none>", "<none>"}),
              Values(data, "/ViewData/ControlData", "onlineMethod"));
    EXPECT_EQ((Strings{"<none>", "<none>", "0", "0", "0", "0"}), Values(data, "/ViewData/ControlData", "enabled"));
    // A view the user may not see has no data.
    EXPECT_EQ(0, Count(m_builder->GetViewData(&operatorUser, _bstr_t(u"KR70OnlineUI.UICtrl"), 2, 50008), "/ViewData/*"));
}

TEST_F(MenuTrees, MenusWithoutEntriesShowTheirCaptionAndTheDevicePicture)
{
    CUserInfo& observer = User("userLevel='observer'");
    // These menus hold only submenus, or nothing as with 50003 and 50005. 50002 is not among them,
    // because it has parameters of its own. An observer is enough, since none of the ids is
    // restricted.
    for (LONG id : {50001, 50013, 50003, 50005})
    {
        SCOPED_TRACE(id);
        const std::string query = "//GenericView[@viewId='" + std::to_string(id) + "']/*";
        EXPECT_EQ((Strings{"FdtCaptionControl", "FdtImageControl"}), Names(View(observer, true, id), query.c_str()));
    }
    for (LONG id : {50019, 50020, 50022, 50025, 50031})
    {
        SCOPED_TRACE(id);
        const std::string query = "//GenericView[@viewId='" + std::to_string(id) + "']/*";
        EXPECT_EQ((Strings{"FdtCaptionControl", "FdtImageControl"}), Names(View(observer, false, id), query.c_str()));
    }
}

// Indexed entries on the real dictionary: the device variables (index array
// 42000) hold the collections 41000 ("press": 0 -> 15, 1 -> 14, ..., 5 -> 21)
// and 41001 (0 -> 25, 1 -> 24); an entry's view shows the control of the
// parameter its indexes reach, never marked read-only, and nothing where an
// index names no member or the indexes end before a value.
TEST_F(MenuTrees, IndexedEntriesShowTheControlOfTheParameterTheyReach)
{
    struct Case
    {
        ULONG parameterId;
        // The second number of an entry tells how to read the first: 0 takes it as the index
        // itself, 1 as the id of a parameter whose value is the index. {14, 1} therefore reads
        // parameter 14, gets 12, and finds no device variable there.
        std::vector<MenuIndexEntry> indexes;
        const char* control; // nullptr: nothing
        const char* tag;
    };
    const std::vector<Case> cases = {
        {42000, {{0, 0}, {5, 0}}, "FdtNumericControl", "21"},
        {42000, {{0, 0}, {1, 0}}, "FdtComboBoxControl", "14"},
        {42000, {{1, 0}, {0, 0}}, "FdtNumericControl", "25"},
        {41001, {{1, 0}}, "FdtComboBoxControl", "24"},
        {42000, {{9, 0}, {0, 0}}, nullptr, nullptr},   // no such device variable
        {42000, {{0, 0}, {9, 0}}, nullptr, nullptr},   // no such member
        {42000, {{0, 0}}, nullptr, nullptr},           // a collection, not a value
        {42000, {{14, 1}, {0, 0}}, nullptr, nullptr},  // indexed by the unit's value (12): no such variable
        {4711, {{0, 0}}, nullptr, nullptr},            // no such parameter
    };
    // A third tree on the builder that already holds the real ones. Its menu id depends on what
    // was numbered before, so it is read from the item below instead of being written as a number.
    m_builder->CreateRoot(_bstr_t(u"Indexed.Ctrl"), false);
    m_builder->AddMenu(_bstr_t(u"indexed"), _bstr_t(u"indexed_menu"), true);
    Strings expectedControls{"FdtCaptionControl"};
    Strings expectedTags{"<none>"};
    for (const Case& c : cases)
    {
        m_builder->AddIndexedParameterItem(c.parameterId, c.indexes, true, true);
        // A caption after each entry shows that the next one is still written.
        m_builder->AddTextItem(_bstr_t(u"after"), true);
        // An entry that reaches nothing adds no control and no placeholder. The expected view has
        // the menu caption, four controls and nine "after" captions, 14 in all.
        if (c.control != nullptr)
        {
            expectedControls.push_back(c.control);
            expectedTags.push_back(c.tag);
        }
        expectedControls.push_back("FdtCaptionControl");
        expectedTags.push_back("<none>");
    }
    m_builder->EndMenu();
    // This menu was given a name, so it is found by that name and not by "MenuItem" and its id.
    IMenuItem* menu = m_builder->FindMenu(63, _bstr_t(u"Indexed.Ctrl"), _bstr_t(u"indexed_menu"));
    ASSERT_NE(nullptr, menu);

    CUserInfo& user = User("userLevel='maintenance'");
    // Both memories are asked and the same controls expected, so the indexes have to lead to the
    // same parameters online and offline.
    for (LONG kind : {1, 2})
    {
        SCOPED_TRACE(kind);
        const _bstr_t view = m_builder->GetLayoutDescription(&user, _bstr_t(u"Indexed.Ctrl"), kind, menu->GetId());
        const std::string controls = "//GenericView[@viewId='" + std::to_string(menu->GetId()) + "']/*";
        EXPECT_EQ(expectedControls, Names(view, controls.c_str()));
        EXPECT_EQ(expectedTags, Values(view, controls.c_str(), "tag"));
        // The entries' read-only flag is not used.
        EXPECT_EQ(0, Count(view, "//*[@enabled]"));
    }
}

// Bits whose help key is empty have an empty tooltip in every view of the
// real trees, never the missing-key text of an empty key.
TEST_F(MenuTrees, BitsWithoutAHelpKeyHaveNoTooltipText)
{
    // A user for whom no menu is restricted, so that the bits of the service views are covered
    // too.
    CUserInfo& user = User("userLevel='planningEngineer' administrator='1' oemService='1'");
    int bits = 0;
    for (bool online : {true, false})
        for (LONG id = 50001; id <= 50039; ++id)
        {
            const _bstr_t view = View(user, online, id);
            bits += Count(view, "//BitEnumerator");
            EXPECT_EQ(0, Count(view, "//BitEnumerator[@tooltip='##']")) << id;
            // Equal counts mean that each bit has the tooltip attribute and that it is empty. A
            // missing attribute would fail as well.
            EXPECT_EQ(Count(view, "//BitEnumerator"), Count(view, "//BitEnumerator[@tooltip='']")) << id;
        }
    // Without bits the comparisons above are 0 against 0 and would pass unnoticed, so at least one
    // has to have been seen.
    EXPECT_GT(bits, 0);
}
