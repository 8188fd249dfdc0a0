// The layout description parser on the DTM's own layout descriptions, as its
// menu builder writes them from the transmitter's menu trees: the navigation
// tree mirrors the description entry for entry, and every view of the online
// and the offline description opens with one control for each control
// element that the control factories know.
#include "UI/Shell/ViewsTestDoubles.h"

#include "DeviceModel/UI/UIServiceDoubles.h"
#include "DeviceModel/UI/MenuBuilder.h"
#include "DtmSpecific/MenuInitializer.h"
#include "DtmSpecific/TransmitterModelFixture.h"
#include "Dtm/DeviceModel/UserInfo.h"

#include "UI/Controls/Base/CustomControlFactory.h"
#include "UI/Controls/Base/FdtControlFactory.h"
#include "UI/Shell/Views/GenericApplicationView.h"
#include "UI/Shell/Layout/LayoutDescriptionParser.h"
#include "UI/Shell/Areas/NavigationArea.h"
#include "UI/support/ReflectingWindow.h"

#include "Platform/AtlWin.h"
#include "Platform/WinInspect.h"

#include <gtest/gtest.h>

#include <iostream>
#include <set>

namespace
{
using Strings = std::vector<std::string>;

using Frame = uitest::ReflectingWindow;

// The control elements the two factories make a control of.
const std::set<std::string>& KnownControls()
{
    // FdtImageControl is listed because the factories know it, but the test below takes it out
    // again when it counts the expected controls.
    static const std::set<std::string> known{
        "FdtTextControl",      "FdtPackedAsciiControl",   "FdtButtonControl",     "FdtComboBoxControl",
        "FdtImageControl",     "FdtBitEnumControl",       "FdtBitEnumeratedControl", "FdtCaptionControl",
        "FdtStaticTextControl", "FdtStaticControl",       "FdtDatePickerControl", "FdtNumericControl"};
    return known;
}

// Builds the menu layouts over the transmitter memories of the base fixture and feeds them to a
// real parser, navigation tree and control factory. Only the controller and the services around
// the menu builder are test doubles.
class DtmLayouts : public transmittertest::TransmitterMemories
{
protected:
    void SetUp() override
    {
        TransmitterMemories::SetUp();
        BuildBoth();
        // The base fixture and both memories come first: the builder is given the registry, and
        // the initializer then fills the builder with the menus that the layouts are written from.
        m_registry.SelectMemoryById(2);
        m_builder = std::make_unique<CMenuBuilder>(&m_registry, &m_services, &m_notification, &m_audit, &m_methods);
        CMenuInitializer(m_builder.get()).Initialize();
        uitest::LoadUser(m_user, "userLevel='planningEngineer'");
        // The control factory is one object for the whole program and is handed the address of a
        // fixture member, so TearDown has to withdraw it before that member is destroyed.
        CFdtControlFactory::GetInstance().SetCustomControlFactory(&m_customFactory);

        ASSERT_NE(m_frame.Create(nullptr, nullptr, u"frame", WS_POPUP | WS_VISIBLE, 0, nullptr), nullptr);
        RECT left{0, 0, 200, 400};
        ASSERT_NE(m_navigation.Create(m_frame.m_hWnd, &left, nullptr, WS_CHILD | WS_VISIBLE), nullptr);
        m_navigation.SetController(&m_controller);
        m_controller.mainWindow = m_frame.m_hWnd;
        m_controller.navigation = &m_navigation;
        // Messages posted while the windows were made are worked off here, so that they do not mix
        // with those of the first parse.
        Kr70PumpUntilIdle();
    }
    void TearDown() override
    {
        // The views go first, while their parent frame and the factory are still there. A failed
        // ASSERT in SetUp still leads here, which is why both window handles are tested before
        // they are destroyed.
        m_controller.DestroyAllViews();
        CFdtControlFactory::GetInstance().ResetCustomControlFactory(&m_customFactory);
        if (m_navigation.m_hWnd != nullptr)
            m_navigation.DestroyWindow();
        if (m_frame.m_hWnd != nullptr)
            m_frame.DestroyWindow();
    }

    _bstr_t Layout(bool online)
    {
        return online ? m_builder->GetLayoutDescription(&m_user, _bstr_t(u"KR70OnlineUI.UICtrl"), 2)
                      : m_builder->GetLayoutDescription(&m_user, _bstr_t(u"KR70OfflineUI.UICtrl"), 1);
    }

    // Differs from Layout only in the view id passed on, which asks for the description of that
    // one view; control id and number must stay the same pair as there.
    _bstr_t ViewLayout(bool online, LONG viewId)
    {
        return online ? m_builder->GetLayoutDescription(&m_user, _bstr_t(u"KR70OnlineUI.UICtrl"), 2, viewId)
                      : m_builder->GetLayoutDescription(&m_user, _bstr_t(u"KR70OfflineUI.UICtrl"), 1, viewId);
    }

    void Parse(const _bstr_t& layout)
    {
        // Each call uses a new parser, so nothing carries over between descriptions except what
        // the controller and the navigation tree hold.
        CLayoutDescriptionParser parser;
        parser.Initialize(m_frame.m_hWnd, &m_controller, &m_navigation);
        parser.Parse(layout);
        Kr70PumpUntilIdle();
    }

    // "viewId[children]" of the navigation entries below `parent`, from the description.
    static std::string DescribedTree(IXMLDOMNodePtr parent)
    {
        // The text has the form "label(viewId)[children]", with blanks between siblings: an entry
        // A of view 1 with a child B of view 2 gives "A(1)[B(2)]". A missing label becomes empty
        // text and a missing id becomes 0. ShownTree must use the very same form, as the two
        // strings are compared whole.
        std::string text;
        // The path "Entry" matches direct children only; deeper entries are reached by the
        // recursion, which keeps the nesting visible in the text.
        IXMLDOMNodeListPtr entries = parent->selectNodes(_bstr_t(u"Entry"));
        for (LONG n = 0; n < entries->Getlength(); ++n)
        {
            IXMLDOMNodePtr entry = entries->Getitem(n);
            IXMLDOMNodePtr id = entry->selectSingleNode(_bstr_t(u"@assignedApplicationViewId"));
            IXMLDOMNodePtr label = entry->selectSingleNode(_bstr_t(u"@label"));
            text += (text.empty() ? "" : " ") + viewstest::Utf8(label ? _bstr_t(label->GetnodeValue()) : _bstr_t(u"")) +
                    "(" + viewstest::Utf8(id ? _bstr_t(id->GetnodeValue()) : _bstr_t(u"0")) + ")";
            const std::string children = DescribedTree(entry);
            if (!children.empty())
                text += "[" + children + "]";
        }
        return text;
    }
    // The same of the navigation tree.
    std::string ShownTree(HTREEITEM parent = TVI_ROOT)
    {
        std::string text;
        auto next = [&](HTREEITEM item, UINT code) {
            return reinterpret_cast<HTREEITEM>(
                m_navigation.SendMessage(TVM_GETNEXTITEM, code, reinterpret_cast<LPARAM>(item)));
        };
        // The root level needs its own request code, as TVI_ROOT is not a real item whose child
        // could be asked for; after the first item both levels walk on with TVGN_NEXT.
        for (HTREEITEM item = parent == TVI_ROOT ? next(nullptr, TVGN_ROOT) : next(parent, TVGN_CHILD);
             item != nullptr; item = next(item, TVGN_NEXT))
        {
            WCHAR buffer[256] = {};
            TVITEMW tvi{};
            tvi.mask = TVIF_TEXT;
            tvi.hItem = item;
            tvi.pszText = buffer;
            tvi.cchTextMax = 256;
            m_navigation.SendMessage(TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&tvi));
            NavigationEntry* entry = m_navigation.GetEntry(item);
            // An item without an entry object shows "?", which DescribedTree does not write in the
            // place of an id, so the comparison fails instead of crashing on the null pointer.
            text += (text.empty() ? "" : " ") + viewstest::Utf8(_bstr_t(buffer)) + "(" +
                    (entry != nullptr ? std::to_string(entry->viewId) : "?") + ")";
            const std::string children = ShownTree(item);
            if (!children.empty())
                text += "[" + children + "]";
        }
        return text;
    }

    // The doubles and the user are declared before the builder that gets their addresses: members
    // are destroyed in reverse order, so the builder goes before them.
    uitest::RecordingAudit m_audit;
    uitest::RecordingNotification m_notification;
    uitest::StandInMethods m_methods;
    CUserInfo m_user;
    std::unique_ptr<CMenuBuilder> m_builder;
    CCustomControlFactory m_customFactory;
    Frame m_frame;
    CNavigationArea m_navigation;
    viewstest::FakeController m_controller;
};
} // namespace

TEST_F(DtmLayouts, EveryViewOfBothDescriptionsOpensWithAControlForEveryKnownElement)
{
    for (const bool online : {true, false})
    {
        SCOPED_TRACE(online ? "online" : "offline");
        const _bstr_t whole = Layout(online);
        IXMLDOMDocument2Ptr document = uitest::Parse(whole);
        ASSERT_TRUE(document);
        // The window log is compared by its length, so entries from before this point do not count
        // against the parses of this pass.
        const std::size_t logged = Kr70WindowLogCount();
        ASSERT_NO_THROW(Parse(whole));
        EXPECT_EQ(ShownTree(), DescribedTree(document->selectSingleNode(_bstr_t(u"//NavigationArea"))));

        // Every entry's view, as the edit model asks the DTM for it.
        std::set<LONG> viewIds;
        // Several entries may name the same view; the set keeps each id once, so each view is
        // requested and parsed once in a pass.
        IXMLDOMNodeListPtr entries = document->selectNodes(_bstr_t(u"//Entry/@assignedApplicationViewId"));
        for (LONG e = 0; e < entries->Getlength(); ++e)
            viewIds.insert(std::stol(viewstest::Utf8(_bstr_t(entries->Getitem(e)->GetnodeValue()))));
        // Guards against a description with hardly any entries, with which the loop below would
        // pass without checking much.
        ASSERT_GT(viewIds.size(), 10u);
        std::set<std::string> kinds;
        std::size_t opened = 0;
        for (const LONG viewId : viewIds)
        {
            SCOPED_TRACE(viewId);
            const _bstr_t layout = ViewLayout(online, viewId);
            IXMLDOMDocument2Ptr viewDocument = uitest::Parse(layout);
            ASSERT_TRUE(viewDocument);
            // The DTM puts an empty view 0 in front of the view asked for.
            IXMLDOMNodePtr element = viewDocument->selectSingleNode(
                _bstr_t(u"//ApplicationArea/GenericView[@viewId='") + _bstr_t(std::to_string(viewId).c_str()) +
                _bstr_t(u"']"));
            if (!element)
                continue; // a view the edit model makes itself (the trend charts)
            ASSERT_NO_THROW(Parse(layout));
            IApplicationView* view = m_controller.GetView(viewId);
            ASSERT_NE(view, nullptr);
            ++opened;
            EXPECT_TRUE(IsWindow(view->GetWindow()));
            Strings expectedTags;
            // Walks the view's direct children, which also include text and comments; those are
            // skipped by node type. Element names outside the known set are still collected in
            // kinds, for the printed summary.
            for (IXMLDOMNodePtr child = element->GetfirstChild(); child; child = child->GetnextSibling())
            {
                const std::string name = viewstest::Utf8(child->GetnodeName());
                if (child->GetnodeType() != NODE_ELEMENT)
                    continue;
                kinds.insert(name);
                if (KnownControls().count(name) == 0 || name == "FdtImageControl")
                    continue; // no control, or one only when its picture loads
                IXMLDOMNodePtr tag = child->selectSingleNode(_bstr_t(u"@tag"));
                // An element without a tag still counts, as an empty string, so the view's list
                // must show an empty tag attribute for it.
                expectedTags.push_back(tag ? viewstest::Utf8(_bstr_t(tag->GetnodeValue())) : "");
            }
            IXMLDOMDocument2Ptr list = uitest::Parse(view->GetListOfControls());
            IXMLDOMNodeListPtr listed = list->selectNodes(_bstr_t(u"//Control/@tag"));
            Strings listedTags;
            for (LONG c = 0; c < listed->Getlength(); ++c)
                listedTags.push_back(viewstest::Utf8(_bstr_t(listed->Getitem(c)->GetnodeValue())));
            // Sorting makes the comparison independent of order, while a tag that occurs twice
            // must still be listed twice.
            std::sort(expectedTags.begin(), expectedTags.end());
            std::sort(listedTags.begin(), listedTags.end());
            EXPECT_EQ(listedTags, expectedTags) << viewstest::Utf8(layout);
        }
        // The loop may skip views that the description does not contain, so this makes sure that
        // enough of them were really opened.
        EXPECT_GT(opened, 10u);
        EXPECT_EQ(Kr70WindowLogCount(), logged) << "no window procedure failed";
        std::string written;
        for (const std::string& kind : kinds)
            written += kind + " ";
        std::cout << (online ? "online" : "offline") << ": " << opened << " views; element kinds: " << written
                  << std::endl;
        // The offline pass can use the same view ids; without this, GetView could find a view left
        // over from the online pass.
        m_controller.DestroyAllViews();
    }
}
