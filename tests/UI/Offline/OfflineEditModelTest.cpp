// The offline edit model against a recording controller (with action area,
// toolbar, status bar and navigation tree that keep their states) and a DTM
// that answers IDTMBaseServices, IParameterAccess, IUserInteraction and
// IMethodInteraction and records every call.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Platform/AtlCom.h"
#include "Contracts/FrameworkInterfaces.h"
#include "Platform/WideText.h"
#include "UI/Contracts/Choice.h"
#include "UI/Offline/OfflineEditModel.h"
#include "UI/Contracts/Events/ActionEvent.h"
#include "UI/Contracts/Events/ValueEvent.h"
#include "UI/Contracts/Events/ComboBoxSetEvent.h"
#include "UI/Contracts/Events/CommandEvent.h"
#include "UI/Contracts/IApplicationView.h"
#include "UI/Shell/Areas/INavigationArea.h"
#include "UI/Shell/Areas/IStatusArea.h"
#include "UI/Contracts/ITextResource.h"
#include "UI/Shell/Areas/IToolbarArea.h"
#include "UI/support/RecordingController.h"
#include "UI/Contracts/Events/ViewEvent.h"
#include "UI/support/FakeApplicationView.h"

namespace
{
using Calls = std::vector<std::string>;

// An empty text returns before the conversion, so a null BSTR, which has length 0, never reaches
// WideToUtf8 as a null pointer.
std::string U8(const _bstr_t& text)
{
    return text.length() == 0 ? std::string() : WideToUtf8(static_cast<const WCHAR*>(text));
}

// Gives a BSTR that the receiver of the out parameter has to free. An empty text becomes an empty
// BSTR, not a null one.
BSTR Alloc(const std::string& text)
{
    return SysAllocString(Utf8ToWide(text).c_str());
}

// Entry 11 is nested in entry 10, so the view list 10, 11, 12 expected after the start also proves
// that children are collected right after their parent and before its next sibling.
constexpr char kLayout[] =
    "<UILayoutDescription><NavigationArea>"
    "<Entry assignedApplicationViewId='10' label='Device'>"
    "<Entry assignedApplicationViewId='11' label='Output'/></Entry>"
    "<Entry assignedApplicationViewId='12' label='Setup'/>"
    "</NavigationArea></UILayoutDescription>";

// Texts are their keys, so that messages show which text they carry.
class KeyTexts : public ITextResource
{
public:
    _bstr_t GetText(const _bstr_t& key) override { return key; }
    _bstr_t GetText(LONG) override { return _bstr_t(u""); }
};

// Stands in for the DTM at all four interfaces at once. Tests set the public fields to choose its
// answers, let the model act and then compare the texts in calls. Most methods that the tests have
// no use for return E_NOTIMPL.
class FakeDtm : public IDispatchImpl<IDTMBaseServices>,
                public IDispatchImpl<IParameterAccess>,
                public IDispatchImpl<IUserInteraction>,
                public IDispatchImpl<IMethodInteraction>
{
public:
    // One text per recorded call, in the order of arrival across all interfaces, which lets a test
    // check the sequence as well as the arguments. Tests clear it just before the step they
    // examine.
    Calls calls;
    // Read at each QueryInterface, so a test has to set this and the next flag before the model
    // asks for the interface.
    bool offerParameterAccess = true;
    bool offerUserInteraction = true;
    // Answer and result of edit action 2.
    VARIANT_BOOL applyAnswer = VARIANT_TRUE;
    HRESULT applyResult = S_OK;
    VARIANT_BOOL discardAnswer = VARIANT_TRUE; // action 3
    // Error texts of _SetParameterValue by parameter id (missing: accepted).
    std::map<LONG, std::string> refusals;
    // The cancel cases use 7 as the user's no and 6 as yes. With no as the default, a test must
    // choose 6 before changes can be discarded.
    LONG askAnswer = 7;
    // A failure code makes _GetLayoutDescription return a null text along with it.
    HRESULT layoutResult = S_OK;
    std::string layout = kLayout;
    // The view layout: a generic view of the asked id when empty.
    std::string viewLayout;

    // IUnknown and IDispatch are answered through IDTMBaseServices: the class has four IDispatch
    // bases, so a direct cast would be ambiguous, and COM expects the same IUnknown pointer at
    // every query. A switched-off interface falls through to E_NOINTERFACE with the result already
    // set to null.
    HRESULT QueryInterface(REFIID iid, void** ppv) override
    {
        *ppv = nullptr;
        if (iid == uuidof<IUnknown>() || iid == uuidof<IDispatch>() || iid == uuidof<IDTMBaseServices>())
            *ppv = static_cast<IDTMBaseServices*>(this);
        else if (iid == uuidof<IParameterAccess>() && offerParameterAccess)
            *ppv = static_cast<IParameterAccess*>(this);
        else if (iid == uuidof<IUserInteraction>() && offerUserInteraction)
            *ppv = static_cast<IUserInteraction*>(this);
        else if (iid == uuidof<IMethodInteraction>())
            *ppv = static_cast<IMethodInteraction*>(this);
        else
            return E_NOINTERFACE;
        return S_OK;
    }
    // Lives on the test's stack; references are not counted.
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }

    // IDTMBaseServices
    HRESULT _CloseRequest(BSTR invokeId) override
    {
        calls.push_back("CloseRequest " + U8(invokeId));
        return S_OK;
    }
    HRESULT _GetText(BSTR, BSTR*) override { return E_NOTIMPL; }
    HRESULT _LockDataSet(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT _UnlockDataSet(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT _GetVersionInfo(BSTR*) override { return E_NOTIMPL; }
    HRESULT _GetDTMInfo(BSTR*) override { return E_NOTIMPL; }
    HRESULT _GetItem(BSTR, VARIANT*) override { return E_NOTIMPL; }
    // Records the variant's type next to its number, because a receiver may tell an int from
    // another integer type. The number is read from intVal whatever the type is, so it means
    // something for VT_INT values.
    HRESULT _SetItem(BSTR name, VARIANT value, VARIANT_BOOL* done) override
    {
        calls.push_back("SetItem " + U8(name) + " vt" + std::to_string(value.vt) + " " + std::to_string(value.intVal));
        *done = VARIANT_TRUE;
        return S_OK;
    }
    HRESULT _RegisterActiveXControl(BSTR, BSTR, IUnknown*, VARIANT_BOOL, VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT _UnregisterActiveXControl(BSTR, VARIANT_BOOL, VARIANT_BOOL*) override { return E_NOTIMPL; }

    // IParameterAccess
    HRESULT _GetLayoutDescription(BSTR progId, LONG uiKind, BSTR* text) override
    {
        // Recorded before the result is chosen, so a read that fails still counts as a call.
        calls.push_back("GetLayoutDescription " + U8(progId) + " " + std::to_string(uiKind));
        *text = SUCCEEDED(layoutResult) ? Alloc(layout) : nullptr;
        return layoutResult;
    }
    HRESULT _GetViewData(BSTR, LONG, LONG, BSTR*) override { return E_NOTIMPL; }
    HRESULT _GetControlsViewData(LONG uiKind, BSTR list, BSTR* data) override
    {
        calls.push_back("GetControlsViewData " + std::to_string(uiKind) + " " + U8(list));
        *data = Alloc("<ViewData/>");
        return S_OK;
    }
    HRESULT _GetParameterDescription(LONG, LONG, LONG*, BSTR*) override { return E_NOTIMPL; }
    // A refusal travels in the error text while the call itself returns S_OK; an accepted value
    // gets an empty text. With refusals set to {5, "too long"}, a value for parameter 5 is
    // recorded and answered with "too long".
    HRESULT _SetParameterValue(LONG uiKind, LONG id, BSTR value, BSTR* error) override
    {
        calls.push_back("SetParameterValue " + std::to_string(uiKind) + " " + std::to_string(id) + " " + U8(value));
        const auto refusal = refusals.find(id);
        *error = Alloc(refusal != refusals.end() ? refusal->second : "");
        return S_OK;
    }
    HRESULT _QueueParameterRead(LONG, BSTR, ULONG, LONG, VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT _QueueParameterWrite(LONG, BSTR, ULONG, BSTR, VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT _CancelQueuedReads(BSTR, VARIANT_BOOL, VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT _CancelQueuedWrites(BSTR, VARIANT_BOOL, VARIANT_BOOL*) override { return E_NOTIMPL; }
    // In the calls below, action 0 comes with the start, 1 with the stop, 2 with applying and 3
    // with discarding. Apply has both an answer and a result of its own, so a test can combine a
    // failed call with a positive answer. Other actions succeed and answer true.
    HRESULT _ManageEditSession(LONG uiKind, LONG action, BSTR argument, VARIANT_BOOL* result) override
    {
        calls.push_back("ManageEditSession " + std::to_string(uiKind) + " " + std::to_string(action) + " '" +
                        U8(argument) + "'");
        *result = action == EditActionApply ? applyAnswer : action == EditActionDiscard ? discardAnswer : VARIANT_TRUE;
        return action == EditActionApply ? applyResult : S_OK;
    }
    HRESULT _GetFunctionId(BSTR, LONG*) override { return E_NOTIMPL; }
    // By default the layout holds a view with the asked id, so whichever view the model wants can
    // be built. A text in viewLayout replaces it for all ids, which is how a layout without the
    // wanted view is made.
    HRESULT _GetViewLayoutDescription(BSTR progId, LONG uiKind, LONG viewId, BSTR* text) override
    {
        calls.push_back("GetViewLayoutDescription " + U8(progId) + " " + std::to_string(uiKind) + " " +
                        std::to_string(viewId));
        *text = Alloc(viewLayout.empty() ? "<UILayoutDescription><ApplicationArea><GenericView viewId='" +
                                               std::to_string(viewId) + "'/></ApplicationArea></UILayoutDescription>"
                                         : viewLayout);
        return S_OK;
    }

    // IUserInteraction
    HRESULT _ShowMessage(LONG type, BSTR title, BSTR text) override
    {
        calls.push_back("ShowMessage " + std::to_string(type) + " " + U8(title) + " " + U8(text));
        return S_OK;
    }
    // The whole question goes into the record, buttons and default button included, so a change in
    // how the user is asked shows up in the cancel test.
    HRESULT _AskUser(LONG type, BSTR title, BSTR text, LONG buttons, LONG defaultButton, LONG* answer) override
    {
        calls.push_back("AskUser " + std::to_string(type) + " " + U8(title) + " " + U8(text) + " " +
                        std::to_string(buttons) + " " + std::to_string(defaultButton));
        *answer = askAnswer;
        return S_OK;
    }

    // IMethodInteraction
    HRESULT _StartMethod(BSTR, BSTR method, VARIANT_BOOL* accepted) override
    {
        calls.push_back("StartMethod " + U8(method));
        *accepted = VARIANT_TRUE;
        return S_OK;
    }
    HRESULT _CancelMethod(BSTR, VARIANT_BOOL* done) override
    {
        calls.push_back("CancelMethod");
        *done = VARIANT_TRUE;
        return S_OK;
    }
    HRESULT _SetMethodResponse(BSTR, VARIANT_BOOL* done) override
    {
        *done = VARIANT_TRUE;
        return S_OK;
    }

    // The calls whose text starts with `prefix`.
    Calls Matching(const std::string& prefix) const
    {
        Calls found;
        for (const std::string& call : calls)
            if (call.rfind(prefix, 0) == 0)
                found.push_back(call);
        return found;
    }
};

// Buttons and their enabled states.
class StateActionArea : public IActionArea
{
public:
    // Ids in the order they were added. This list and the map below change together in adding and
    // removing, so both name the same buttons.
    std::vector<int> order;
    std::map<int, bool> enabled;

    // An unknown id is ignored; writing through enabled[id] without the check would create a
    // button that was never added.
    void EnableButton(int id, bool enable) override
    {
        if (enabled.count(id) != 0)
            enabled[id] = enable;
    }
    void EnableAllButtons(bool enable) override
    {
        for (auto& button : enabled)
            button.second = enable;
    }
    // A second button with the same id is refused. New buttons start enabled, so a test that finds
    // Apply disabled knows that the model disabled it after adding it.
    bool AddButton(int id, _bstr_t, int) override
    {
        if (enabled.count(id) != 0)
            return false;
        order.push_back(id);
        enabled[id] = true;
        return true;
    }
    bool RemoveButton(int id) override
    {
        std::erase(order, id);
        return enabled.erase(id) != 0;
    }
    bool SetLogoImage(_bstr_t) override { return false; }
    bool SetLogoText(_bstr_t, LOGFONTW, COLORREF) override { return false; }
    // The states go with the buttons: whatever is added afterwards is enabled again until the
    // model restores its locks.
    void RemoveAllButtons() override
    {
        order.clear();
        enabled.clear();
    }
    bool SetButtonText(_bstr_t, int) override { return true; }
};

// Keeps the enabled state by button id, whichever of the three ways added the button. Adding an id
// again enables it again.
class StateToolbar : public IToolbarArea
{
public:
    std::map<int, bool> enabled;
    void AddIconButton(int id, HICON, int, _bstr_t) override { enabled[id] = true; }
    void AddResourceButton(int id, UINT, int, _bstr_t) override { enabled[id] = true; }
    void AddFileButton(int id, _bstr_t, int, _bstr_t) override { enabled[id] = true; }
    void RemoveButton(int id) override { enabled.erase(id); }
    void EnableButton(int id, bool enable) override
    {
        if (enabled.count(id) != 0)
            enabled[id] = enable;
    }
    void AddSeparator() override {}
    bool GetToolTipText(int, NMTTDISPINFOW*) override { return false; }
};

// Keeps the data source alone, since that is the one status value the tests compare.
class StateStatusArea : public IStatusArea
{
public:
    // Starts at 0, which differs from the 1 expected for a registered control and the 2 for an
    // unregistered one, so a start that sets nothing is noticed.
    int dataSource = 0;
    void SetInfoText(_bstr_t) override {}
    void SetConnectionState(int) override {}
    void SetDataSetState(int) override {}
    void SetDataSource(int source) override { dataSource = source; }
    void SetDeviceStatus(int) override {}
    void SetCommunicating(bool) override {}
    void SetModifiedInDevice(bool) override {}
    void SetDirectMode(bool) override {}
};

// overallState is set by the tests and read by the model; stateIcons and expansions go the other
// way.
class StateNavigation : public INavigationArea
{
public:
    bool stateIcons = false;
    // In these tests 2 is the error state that holds OK and Apply, while 0 and 1 leave them free.
    int overallState = 0;
    // A count and not a flag, because the tree may have been expanded before; tests compare it
    // with an earlier value.
    int expansions = 0;
    void ExpandAll() override { ++expansions; }
    void CollapseAll() override {}
    void ShowStateIcons(bool show) override { stateIcons = show; }
    void UpdateEntryState(long, long) override {}
    void Clear() override {}
    bool RemoveEntry(HTREEITEM) override { return false; }
    NavigationEntry* AddEntry(long, _bstr_t, HTREEITEM, HTREEITEM) override { return nullptr; }
    void RemoveChildren(HTREEITEM) override {}
    NavigationEntry* FindEntryByTag(_bstr_t) override { return nullptr; }
    HTREEITEM FindItem(long) override { return nullptr; }
    NavigationEntry* GetEntry(HTREEITEM) override { return nullptr; }
    bool SelectView(long) override { return false; }
    void ClearSelection() override {}
    NavigationEntry* SelectFirstEntry() override { return nullptr; }
    void RefreshStateIcons() override {}
    int GetOverallState() override { return overallState; }
};

// A view that lists one control named after its id.
class ListView : public uitest::FakeApplicationView
{
public:
    explicit ListView(ULONG id) : m_id(id) {}
    ULONG GetViewId() override { return m_id; }
    // Puts the view's id into the text that _GetControlsViewData records, so a test can tell which
    // view was reloaded: view 10 gives <Controls view='10'/>.
    _bstr_t GetListOfControls() override
    {
        return _bstr_t(Utf8ToWide("<Controls view='" + std::to_string(m_id) + "'/>").c_str());
    }

private:
    ULONG m_id;
};

// Hands out its own areas, whose states the tests read directly. Destroyed and removed views are
// written to the inherited log, among its entries for loading and showing, so one list gives the
// order of all view work.
class StateController : public uitest::RecordingController
{
public:
    StateActionArea actions;
    StateToolbar toolbar;
    StateStatusArea status;
    StateNavigation tree;
    bool registered = true;

    IActionArea* GetActionArea() override { return &actions; }
    IToolbarArea* GetToolbarArea() override { return &toolbar; }
    IStatusArea* GetStatusArea() override { return &status; }
    INavigationArea* GetNavigationArea() override { return &tree; }
    bool IsRegistered() override { return registered; }
    void DestroyAllViews() override { log.push_back("DestroyAllViews"); }
    void RemoveView(LONG viewId) override { log.push_back("RemoveView " + std::to_string(viewId)); }
};

// Holds one model with its DTM, texts and controller. Tests that compare several setups build
// their own set per case, so that no session state passes from one case to the next.
class OfflineEditModelTest : public ::testing::Test
{
protected:
    // Sets the user level before the model starts, because the start already decides from it
    // whether OK is enabled. Both records are emptied at the end, so a test sees nothing but the
    // calls it causes itself.
    void Start(const char16_t* userLevel = u"")
    {
        model.SetUserLevel(_bstr_t(userLevel));
        // The cast picks one of the four interfaces; the fake has several IUnknown bases and could
        // not be converted to that without it.
        model.Initialize(&controller, &texts, static_cast<IDTMBaseServices*>(&dtm), _bstr_t(u"invoke-7"),
                         _bstr_t(u"KR70OfflineUI.UICtrl"));
        model.Start();
        dtm.calls.clear();
        controller.log.clear();
    }
    bool Dispatch(CUIEventBase& event) { return model.HandleEvent(&event); }
    // Returns whether the model handled the event, not whether the command succeeded: a refused OK
    // gives true as well.
    bool Action(int id, int checkState = 2)
    {
        CActionEventImpl event(id, checkState);
        return Dispatch(event);
    }
    // A value typed into the text field of parameter `id`.
    void Type(int id, const char16_t* text)
    {
        CTextDataSetEventImpl event(10, 1, _bstr_t(Utf8ToWide(std::to_string(id)).c_str()), _bstr_t(text), true);
        Dispatch(event);
    }
    // Brings the model into the state with a method running, which is 1; 0 means none runs. The
    // failed assertion would end this helper and not the calling test. The record is emptied so
    // that starting the method does not show in later checks.
    void RunMethod()
    {
        CCommandEventImpl command(UIEventCommand, 10, 1, _bstr_t(u"ZeroTrim"));
        Dispatch(command);
        ASSERT_EQ(model.GetMethodProxy().GetMethodState(), 1);
        dtm.calls.clear();
    }
    // Throws for a button that does not exist, so a missing button fails the test instead of
    // passing for a disabled one.
    bool Enabled(int id) { return controller.actions.enabled.at(id); }

    FakeDtm dtm;
    KeyTexts texts;
    StateController controller;
    // Declared last and therefore destroyed first, while the DTM, texts and controller it was
    // given still exist.
    COfflineEditModel model;
};

TEST_F(OfflineEditModelTest, StartOpensTheSessionWithOkCancelAndDisabledApply)
{
    // Written out instead of using the fixture's Start, which would empty the record of the very
    // calls this test is about.
    model.SetUserLevel(_bstr_t(u""));
    model.Initialize(&controller, &texts, static_cast<IDTMBaseServices*>(&dtm), _bstr_t(u"invoke-7"),
                     _bstr_t(u"KR70OfflineUI.UICtrl"));
    model.Start();

    EXPECT_EQ(dtm.Matching("GetLayoutDescription"), Calls{"GetLayoutDescription KR70OfflineUI.UICtrl 1"});
    ASSERT_EQ(dtm.Matching("ManageEditSession"), Calls{"ManageEditSession 1 0 ''"});
    EXPECT_EQ(controller.actions.order, (std::vector<int>{100, 200, 300}));
    EXPECT_TRUE(Enabled(100));
    EXPECT_TRUE(Enabled(200));
    // Nothing has changed yet, so there is nothing to apply, while OK and Cancel can already close
    // the control.
    EXPECT_FALSE(Enabled(300));
    EXPECT_EQ(model.GetViewList(), (std::vector<unsigned long>{10, 11, 12}));
    EXPECT_TRUE(controller.tree.stateIcons);
    EXPECT_EQ(controller.status.dataSource, 1);
    EXPECT_EQ(controller.toolbar.enabled.size(), 2u);
    EXPECT_NE(model.GetParameterDescriptionFactory(), nullptr);
    EXPECT_FALSE(model.IsModified());

    dtm.calls.clear();
    model.Stop();
    // Comparing the complete record shows that stopping closes the session and does nothing else:
    // no apply, no discard and no request to close.
    EXPECT_EQ(dtm.calls, Calls{"ManageEditSession 1 1 ''"});
}

TEST_F(OfflineEditModelTest, StartAdaptsToTheDtmAndTheUserLevel)
{
    // Without parameter access only the toolbar is built and no session is opened.
    dtm.offerParameterAccess = false;
    Start();
    EXPECT_TRUE(controller.actions.order.empty());
    EXPECT_EQ(controller.toolbar.enabled.size(), 2u);
    model.Stop();
    // The fixture has emptied the record after the start, so this looks at the stop: a session
    // that was never opened must not be closed either.
    EXPECT_TRUE(dtm.Matching("ManageEditSession").empty());

    // An observer starts with OK disabled; an unregistered control shows the locked data set.
    FakeDtm dtm2;
    StateController controller2;
    controller2.registered = false;
    COfflineEditModel observerModel;
    observerModel.SetUserLevel(_bstr_t(u"observer"));
    observerModel.Initialize(&controller2, &texts, static_cast<IDTMBaseServices*>(&dtm2), _bstr_t(u"i"),
                             _bstr_t(u"KR70OfflineUI.UICtrl"));
    observerModel.Start();
    EXPECT_FALSE(controller2.actions.enabled.at(100));
    EXPECT_FALSE(controller2.actions.enabled.at(300));
    // Follows from registered being false, not from the user level; a registered control shows 1.
    EXPECT_EQ(controller2.status.dataSource, 2);
    observerModel.Stop();
}

TEST_F(OfflineEditModelTest, ValueEventsSendTheirTextAndMarkTheSessionModified)
{
    // One kind of event and the call it should lead to.
    struct Case
    {
        const char* name;
        // A function and not a finished event, because each case runs twice and a refusal leaves
        // its error text in the event; the second run needs a new one.
        std::function<std::unique_ptr<CUIEventBase>()> event;
        const char* expectedCall; // null: nothing is sent
    };
    // The bit mask -1 has all 32 bits set and is sent as the unsigned number 4294967295. The
    // choice sends its value 7, not its label "bar". An event marked invalid sends nothing,
    // whatever value it carries.
    const std::vector<Case> cases = {
        {"text", [] { return std::make_unique<CTextDataSetEventImpl>(10, 1, _bstr_t(u"5"), _bstr_t(u"PT-101"), true); },
         "SetParameterValue 1 5 PT-101"},
        {"invalid text",
         [] { return std::make_unique<CTextDataSetEventImpl>(10, 1, _bstr_t(u"5"), _bstr_t(u"x"), false); }, nullptr},
        {"generic", [] { return std::make_unique<CGenericSetEventImpl>(10, 1, _bstr_t(u"7"), _bstr_t(u"1.5"), true); },
         "SetParameterValue 1 7 1.5"},
        {"invalid generic",
         [] { return std::make_unique<CGenericSetEventImpl>(10, 1, _bstr_t(u"7"), _bstr_t(u"1.5"), false); }, nullptr},
        {"bit mask", [] { return std::make_unique<CBitEnumSetEventImpl>(10, 1, _bstr_t(u"9"), -1, true); },
         "SetParameterValue 1 9 4294967295"},
        {"invalid bit mask", [] { return std::make_unique<CBitEnumSetEventImpl>(10, 1, _bstr_t(u"9"), 3, false); },
         nullptr},
        {"choice",
         [] {
             return std::make_unique<CComboBoxSetEventImpl>(10, 1, _bstr_t(u"12"),
                                                            CChoice(_bstr_t(u"bar"), _bstr_t(u"7"), 7), 2);
         },
         "SetParameterValue 1 12 7"},
        {"invalid choice",
         [] { return std::make_unique<CComboBoxSetEventImpl>(10, 1, _bstr_t(u"12"), CChoice(true), 0); }, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The same event once with a DTM that accepts everything and once with one that refuses
        // the parameter.
        for (bool refused : {false, true})
        {
            FakeDtm fresh;
            StateController ctl;
            COfflineEditModel m;
            // Covers the parameter ids of all four kinds of event, so one table serves every case.
            fresh.refusals = {{5, "too long"}, {7, "out of range"}, {9, "bad mask"}, {12, "no such unit"}};
            if (!refused)
                fresh.refusals.clear();
            m.Initialize(&ctl, &texts, static_cast<IDTMBaseServices*>(&fresh), _bstr_t(u"i"), _bstr_t(u"P"));
            m.Start();
            fresh.calls.clear();
            std::unique_ptr<CUIEventBase> event = c.event();
            // Handled in all cases, the invalid and the refused ones included; what became of the
            // value is told by the event's error and the modified state.
            EXPECT_TRUE(m.HandleEvent(event.get()));
            const Calls sent = fresh.Matching("SetParameterValue");
            // Both conditions are needed: the value must have been sent and the DTM must have
            // taken it. Only then is the session modified and Apply offered.
            const bool accepted = c.expectedCall != nullptr && !refused;
            EXPECT_EQ(sent, c.expectedCall != nullptr ? Calls{c.expectedCall} : Calls{});
            EXPECT_EQ(m.IsModified(), accepted) << "refused " << refused;
            EXPECT_EQ(ctl.actions.enabled.at(300), accepted) << "refused " << refused;
            // The error comes from the DTM's answer, so an invalid value that was never sent does
            // not get one here, even in the refusing run.
            EXPECT_EQ(event->HasError(), c.expectedCall != nullptr && refused);
            EXPECT_EQ(!U8(event->GetErrorMessage()).empty(), c.expectedCall != nullptr && refused);
            EXPECT_TRUE(fresh.Matching("ManageEditSession").empty()) << "no session action for a single value";
            m.Stop();
        }
    }
}

TEST_F(OfflineEditModelTest, ApplyHandsTheChangesToTheDataSetAndRefreshesEveryView)
{
    Start();
    ListView view10(10), view12(12);
    // Two views exist besides the entry for view 11, which has none; the reload is expected for
    // existing views alone.
    controller.views = {{10, &view10}, {12, &view12}};
    controller.currentViewId = 10;

    // Nothing changed: no edit action.
    EXPECT_TRUE(Action(300));
    EXPECT_TRUE(dtm.Matching("ManageEditSession").empty());

    Type(5, u"PT-101");
    ASSERT_TRUE(Enabled(300));
    dtm.calls.clear();
    EXPECT_TRUE(Action(300));
    // The edit action has to come first, since the data read afterwards should show what the data
    // set took over. View 10 is read twice, and it is the current view; view 12 is read once.
    EXPECT_EQ(dtm.calls, (Calls{"ManageEditSession 1 2 ''", "GetControlsViewData 1 <Controls view='10'/>",
                                "GetControlsViewData 1 <Controls view='12'/>",
                                "GetControlsViewData 1 <Controls view='10'/>"}));
    EXPECT_FALSE(model.IsModified());
    EXPECT_FALSE(Enabled(300));
    EXPECT_TRUE(dtm.Matching("CloseRequest").empty());
}

TEST_F(OfflineEditModelTest, AnApplyTheDtmDoesNotConfirmKeepsTheChangesAndSaysSo)
{
    struct Case
    {
        const char* name;
        VARIANT_BOOL answer;
        HRESULT result;
    };
    // The second case answers true but returns E_FAIL, so a model that looked at the answer alone
    // would take the failure for a success and lose the changes.
    for (const Case& c : {Case{"refused", VARIANT_FALSE, S_OK}, Case{"failed", VARIANT_TRUE, E_FAIL}})
    {
        SCOPED_TRACE(c.name);
        // OK applies on its way to closing, so it needs the same check as Apply: after a failed
        // apply the control has to stay open.
        for (int button : {300, 100})
        {
            FakeDtm fresh;
            StateController ctl;
            COfflineEditModel m;
            m.Initialize(&ctl, &texts, static_cast<IDTMBaseServices*>(&fresh), _bstr_t(u"i"), _bstr_t(u"P"));
            m.Start();
            CTextDataSetEventImpl typed(10, 1, _bstr_t(u"5"), _bstr_t(u"PT-101"), true);
            m.HandleEvent(&typed);
            fresh.applyAnswer = c.answer;
            fresh.applyResult = c.result;
            fresh.calls.clear();
            CActionEventImpl press(button, 2);
            EXPECT_TRUE(m.HandleEvent(&press));
            // Exactly one attempt per press; the model does not repeat the action by itself.
            EXPECT_EQ(fresh.Matching("ManageEditSession"), Calls{"ManageEditSession 1 2 ''"});
            EXPECT_EQ(fresh.Matching("ShowMessage"),
                      Calls{"ShowMessage 1 OFFLINEUI_MSGBOX_TITLE OFFLINEUI_APPLY_REFUSED"});
            EXPECT_TRUE(m.IsModified()) << button;
            EXPECT_TRUE(ctl.actions.enabled.at(300)) << button;
            EXPECT_TRUE(fresh.Matching("CloseRequest").empty()) << button;

            // Accepted the second time: applied and, for OK, closed.
            fresh.applyAnswer = VARIANT_TRUE;
            fresh.applyResult = S_OK;
            fresh.calls.clear();
            m.HandleEvent(&press);
            EXPECT_FALSE(m.IsModified());
            // The same press now gets through. The retry works because the first attempt left the
            // session modified; otherwise OK would close without applying anything.
            EXPECT_EQ(fresh.Matching("CloseRequest").size(), button == 100 ? 1u : 0u);
            m.Stop();
        }
    }
}

TEST_F(OfflineEditModelTest, OkAppliesOnlyChangesAndAlwaysAsksToClose)
{
    Start();
    EXPECT_TRUE(Action(100));
    // OK in an unmodified session skips the edit action but still asks to close.
    EXPECT_EQ(dtm.Matching("ManageEditSession"), Calls{});
    EXPECT_EQ(dtm.Matching("CloseRequest"), Calls{"CloseRequest invoke-7"});

    // The request to close does not end the session by itself, so the same model can take a change
    // and a second OK.
    Type(5, u"PT-101");
    dtm.calls.clear();
    Action(100);
    EXPECT_EQ(dtm.Matching("ManageEditSession"), Calls{"ManageEditSession 1 2 ''"});
    EXPECT_EQ(dtm.Matching("CloseRequest"), Calls{"CloseRequest invoke-7"});
}

TEST_F(OfflineEditModelTest, CancelDiscardsAfterAskingWhenThereAreChanges)
{
    // The state before Cancel, the answers to it, and the calls and the modified state it should
    // leave behind.
    struct Case
    {
        const char* name;
        bool modified;
        bool userInteraction;
        LONG answer;
        // The complete sequence of calls, apart from the reloading of view data, which is filtered
        // out below.
        Calls expected;
        bool modifiedAfter;
        VARIANT_BOOL discarded = VARIANT_TRUE; // the DTM's answer to action 3
    };
    const std::string ask =
        "AskUser 2 OFFLINEUI_MSGBOX_TITLE OFFLINEUI_ASK_USER_CLOSE_UI 4 6";
    // An unmodified session discards without asking. With changes, the user's yes is needed first;
    // if the DTM offers no way to ask, nothing is called and the changes stay, as after a no.
    const std::vector<Case> cases = {
        {"unchanged", false, true, 7, {"ManageEditSession 1 3 ''", "CloseRequest i"}, false},
        {"changed, no", true, true, 7, {ask}, true},
        {"changed, yes", true, true, 6, {ask, "ManageEditSession 1 3 ''", "CloseRequest i"}, false},
        {"changed, nobody to ask", true, false, 6, {}, true},
        // The changes stay in the working copy: the control stays open and says so.
        {"changed, yes, the DTM refuses to discard", true, true, 6,
         {ask, "ManageEditSession 1 3 ''", "ShowMessage 1 OFFLINEUI_MSGBOX_TITLE OFFLINEUI_DISCARD_REFUSED"}, true,
         VARIANT_FALSE},
        // Nothing known to discard: the control closes as it would anyway.
        {"unchanged, the DTM refuses to discard", false, true, 7, {"ManageEditSession 1 3 ''", "CloseRequest i"},
         false, VARIANT_FALSE},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        FakeDtm fresh;
        // Set before Initialize, so that the model finds the interface missing from the beginning.
        fresh.offerUserInteraction = c.userInteraction;
        fresh.askAnswer = c.answer;
        fresh.discardAnswer = c.discarded;
        StateController ctl;
        COfflineEditModel m;
        m.Initialize(&ctl, &texts, static_cast<IDTMBaseServices*>(&fresh), _bstr_t(u"i"), _bstr_t(u"P"));
        m.Start();
        if (c.modified)
        {
            CTextDataSetEventImpl typed(10, 1, _bstr_t(u"5"), _bstr_t(u"PT-101"), true);
            m.HandleEvent(&typed);
        }
        fresh.calls.clear();
        CActionEventImpl cancel(200, 2);
        EXPECT_TRUE(m.HandleEvent(&cancel));
        Calls relevant;
        // Leaves out the reloading of view data, which these cases do not judge; all other calls
        // must match in number and order.
        for (const std::string& call : fresh.calls)
            if (call.rfind("GetControlsViewData", 0) != 0)
                relevant.push_back(call);
        EXPECT_EQ(relevant, c.expected);
        EXPECT_EQ(m.IsModified(), c.modifiedAfter);
        m.Stop();
    }
}

// A language change while a method owns the interface rebuilds OK, Cancel
// and Apply locked as the method left them; the method's end gives them back.
TEST_F(OfflineEditModelTest, ALanguageChangeDuringAMethodKeepsTheInterfaceLocked)
{
    Start();
    // Makes the session modified, so that Apply has a reason to be enabled once the lock is gone.
    Type(5, u"PT-101");
    RunMethod();

    // The rebuilt buttons would be enabled as newly added ones, so the model has to lock them
    // again itself.
    model.UpdateUI(1, _bstr_t(u"<DTMInfo languageChanged='1'/>"));
    for (int button : {100, 200, 300})
        EXPECT_FALSE(Enabled(button)) << button;

    // Notification 5001 ends the method. Apply comes back together with OK and Cancel because the
    // typed value has not been applied yet.
    model.UpdateUI(5001, _bstr_t(u""));
    EXPECT_EQ(model.GetMethodProxy().GetMethodState(), 0);
    for (int button : {100, 200, 300})
        EXPECT_TRUE(Enabled(button)) << button;
}

TEST_F(OfflineEditModelTest, ARunningMethodRefusesOkCancelApplyAndClosing)
{
    Start();
    Type(5, u"PT-101");
    RunMethod();

    // OK and Apply are refused with texts of their own, since OK would also have closed the
    // control.
    const std::vector<std::pair<int, std::string>> refusals = {
        {100, "OFFLINEUI_CANNOT_APPLY_CLOSE_UI"}, {300, "OFFLINEUI_CANNOT_APPLY_DATA"}};
    for (const auto& [button, key] : refusals)
    {
        dtm.calls.clear();
        EXPECT_TRUE(Action(button));
        EXPECT_EQ(dtm.Matching("ShowMessage"), Calls{"ShowMessage 1 OFFLINEUI_MSGBOX_TITLE " + key});
        EXPECT_TRUE(dtm.Matching("ManageEditSession").empty());
        EXPECT_TRUE(dtm.Matching("CloseRequest").empty());
    }
    // The answer yes would let Cancel discard the changes, so what holds it back here can only be
    // the running method.
    dtm.askAnswer = 6;
    dtm.calls.clear();
    Action(200);
    EXPECT_EQ(dtm.Matching("ShowMessage"), Calls{"ShowMessage 1 OFFLINEUI_MSGBOX_TITLE OFFLINEUI_CANNOT_CLOSE_UI"});
    EXPECT_TRUE(dtm.Matching("ManageEditSession").empty());
    EXPECT_TRUE(model.IsModified());

    dtm.calls.clear();
    // The frame's question whether the control may close gets the same refusal, and the user sees
    // the same message as for Cancel.
    EXPECT_FALSE(model.CanClose());
    EXPECT_EQ(dtm.Matching("ShowMessage"), Calls{"ShowMessage 1 OFFLINEUI_MSGBOX_TITLE OFFLINEUI_CANNOT_CLOSE_UI"});

    // Notification 120 rebuilds the current view all the same.
    controller.currentViewId = 12;
    controller.log.clear();
    model.UpdateUI(120, _bstr_t(u""));
    // Exactly these two entries: the current view's layout is loaded again and shown, and the
    // other views are not destroyed.
    EXPECT_EQ(controller.log, (Calls{"LoadLayout", "ShowView 12"}));

    dtm.calls.clear();
    model.Stop();
    // The order counts: the method is cancelled while the session it may work on is still open,
    // and the session is closed after that.
    EXPECT_EQ(dtm.calls, (Calls{"CancelMethod", "ManageEditSession 1 1 ''"}));
}

TEST_F(OfflineEditModelTest, TransfersDisableTheCommandsAndTheirEndRebuildsTheView)
{
    Start();
    Type(5, u"PT-101");
    for (LONG started : {500, 501})
    {
        // Pairs each start with each end, also 500 with 503, so the lock must be released by any
        // end and not by the one of the same kind alone. What follows differs by the end: 502
        // keeps the changes and 503 drops them.
        for (LONG finished : {502, 503})
        {
            SCOPED_TRACE(std::to_string(started) + "/" + std::to_string(finished));
            model.UpdateUI(started, _bstr_t(u""));
            // Until the transfer ends nothing gives the commands back: not a
            // value typed meanwhile, a view's state or a new layout.
            Type(6, u"1");
            model.OnViewStateChanged(10);
            model.UpdateUI(130, _bstr_t(u""));
            // The typed value would otherwise enable Apply and the view state would otherwise free
            // OK, so all buttons staying disabled shows that the transfer outranks both.
            for (const auto& button : controller.actions.enabled)
                EXPECT_FALSE(button.second) << button.first;
            for (const auto& button : controller.toolbar.enabled)
                EXPECT_FALSE(button.second) << button.first;

            // The views are destroyed when the transfer ends, so the model has to remember which
            // one was shown in order to bring it back.
            controller.currentViewId = 11;
            controller.log.clear();
            dtm.calls.clear();
            model.UpdateUI(finished, _bstr_t(u""));
            EXPECT_TRUE(Enabled(100));
            EXPECT_TRUE(Enabled(200));
            // Apply follows the changes: after a download the values typed
            // during it are still to apply.
            EXPECT_EQ(Enabled(300), finished == 502);
            for (const auto& button : controller.toolbar.enabled)
                EXPECT_TRUE(button.second) << button.first;
            EXPECT_EQ(model.GetCurrentViewId(), 11);
            ASSERT_FALSE(controller.log.empty());
            EXPECT_EQ(controller.log.front(), "DestroyAllViews");
            EXPECT_EQ(controller.log.back(), "ShowView 11");
            // The controller holds no view 11 in its list, so its layout has to be fetched; this
            // happens once and for the shown view alone.
            EXPECT_EQ(dtm.Matching("GetViewLayoutDescription"),
                      Calls{"GetViewLayoutDescription KR70OfflineUI.UICtrl 1 11"});
            // After 503 the main layout is read again as well; after 502 the one already known is
            // kept.
            EXPECT_EQ(dtm.Matching("GetLayoutDescription").size(), finished == 503 ? 1u : 0u);
            // An upload refills the working copy from the device: nothing is
            // left to apply; after a download the values typed during it are.
            EXPECT_EQ(model.IsModified(), finished == 502);
        }
    }

    // A view layout without the view: the tree is expanded instead of showing it.
    dtm.viewLayout = "<UILayoutDescription/>";
    model.UpdateUI(500, _bstr_t(u""));
    controller.log.clear();
    // Earlier rounds may have expanded the tree, so the check below counts from here.
    const int expansions = controller.tree.expansions;
    model.UpdateUI(502, _bstr_t(u""));
    // There is no ShowView at the end, because the loaded layout did not bring the view.
    EXPECT_EQ(controller.log, (Calls{"DestroyAllViews", "LoadLayout"}));
    EXPECT_EQ(controller.tree.expansions, expansions + 1);
}

TEST_F(OfflineEditModelTest, TheEndOfATransferThatEndedBeforeTheControlOpenedLeavesTheSessionAlone)
{
    // The DTM reports a transfer's end to the frame before the controls: a
    // control the frame opens at once may get that end while the user types
    // or after the user changed values.
    Start();
    for (LONG finished : {502, 503})
    {
        SCOPED_TRACE(finished);
        Type(5, u"PT-101");
        controller.log.clear();
        dtm.calls.clear();
        // No start was heard before this end, so there is no lock to release, and taking it for
        // the session's own transfer would rebuild the views under the user's hands or, for 503,
        // drop the typed value.
        model.UpdateUI(finished, _bstr_t(u"Success"));
        EXPECT_TRUE(controller.log.empty());
        EXPECT_TRUE(dtm.calls.empty());
        EXPECT_TRUE(model.IsModified());
        EXPECT_TRUE(Enabled(300));
        // The session still works after the ignored end; applying also leaves it unmodified for
        // the next round.
        Action(300);
        EXPECT_EQ(dtm.Matching("ManageEditSession"), Calls{"ManageEditSession 1 2 ''"});
        EXPECT_FALSE(model.IsModified());
    }
}

TEST_F(OfflineEditModelTest, TheCommandsComeBackOnlyWhenEveryTransferThatStartedHasEnded)
{
    // Two transfers heard to start, in every order of kinds: the end of the
    // first (whatever its words) leaves the commands locked; the second's
    // end gives them back.
    Start();
    // Each pair starts both transfers before either ends, including two of the same kind, so a
    // single flag per kind would not be enough to pass.
    for (const auto& [first, second] : {std::pair<LONG, LONG>{500, 501}, {501, 500}, {500, 500}, {501, 501}})
    {
        SCOPED_TRACE(std::to_string(first) + " " + std::to_string(second));
        model.UpdateUI(first, _bstr_t(u""));
        model.UpdateUI(second, _bstr_t(u""));
        Type(5, u"PT-101");
        // An end has the number of its start plus 2: 500 ends with 502 and 501 with 503. The value
        // typed before it would enable Apply if the first end already released the lock.
        model.UpdateUI(first + 2, _bstr_t(u"Dropped"));
        EXPECT_FALSE(Enabled(100));
        EXPECT_FALSE(Enabled(200));
        EXPECT_FALSE(Enabled(300));
        // Apply is not checked here, since it depends on the kind of end that arrived.
        model.UpdateUI(second + 2, _bstr_t(u"Success"));
        EXPECT_TRUE(Enabled(100));
        EXPECT_TRUE(Enabled(200));
        // An end more than were started changes nothing.
        controller.log.clear();
        // The surplus end must not be counted either, or the lock of the next round would be
        // released or held at the wrong moment.
        model.UpdateUI(second + 2, _bstr_t(u"Success"));
        EXPECT_TRUE(controller.log.empty());
    }
}

TEST_F(OfflineEditModelTest, NotificationsThatFailOrDoNotConcernTheModelChangeNothing)
{
    Start();
    // 5001 is among them because no method is running, so its end has nothing to give back.
    for (LONG id : {100, 110, 5001, 7})
        model.UpdateUI(id, _bstr_t(u"<x/>"));
    EXPECT_TRUE(controller.log.empty());
    EXPECT_TRUE(dtm.calls.empty());

    // The layout cannot be read: the views are not made again, nothing
    // escapes, and the end of the upload still gives the commands back.
    dtm.layoutResult = E_FAIL;
    model.UpdateUI(501, _bstr_t(u""));
    EXPECT_NO_THROW(model.UpdateUI(503, _bstr_t(u"")));
    EXPECT_TRUE(Enabled(100));
    EXPECT_TRUE(Enabled(200));
    // Nothing was typed, so Apply stays disabled although the lock is gone.
    EXPECT_FALSE(Enabled(300));
    for (const auto& button : controller.toolbar.enabled)
        EXPECT_TRUE(button.second) << button.first;
    // The old views are gone and neither a layout nor a view follows, as there is no layout to
    // build them from.
    EXPECT_EQ(controller.log, (Calls{"DestroyAllViews"}));

    // A language change rebuilds the action area; the session stays as it
    // was, and Apply still offers the changes.
    dtm.layoutResult = S_OK;
    Type(5, u"PT-101");
    // Disabled by hand as a mark. It survives the notification with languageChanged='0', which
    // shows that nothing was rebuilt, and disappears with '1', where Cancel is added anew and
    // enabled.
    controller.actions.EnableButton(200, false);
    model.UpdateUI(1, _bstr_t(u"<DTMInfo languageChanged='0'/>"));
    EXPECT_FALSE(Enabled(200));
    model.UpdateUI(1, _bstr_t(u"<DTMInfo languageChanged='1'/>"));
    // Three ids in the usual order: a rebuild that left the old buttons in place and added others
    // would show here.
    EXPECT_EQ(controller.actions.order, (std::vector<int>{100, 200, 300}));
    EXPECT_TRUE(Enabled(200));
    EXPECT_TRUE(Enabled(300));
    EXPECT_TRUE(model.IsModified());
}

TEST_F(OfflineEditModelTest, ALanguageChangeKeepsTheLocksInForce)
{
    // The rebuilt buttons come back as the session has them: all out of reach
    // during a transfer (OK must not apply and close mid-transfer), OK and
    // Apply held while the tree shows an error state or for an observer.
    struct Case
    {
        const char* name;
        bool transfer;
        // Given to the tree before its state is reported to the model.
        int overallState;
        const char16_t* userLevel;
        // The state expected of each button after the rebuild.
        bool ok, cancel, apply;
    };
    // A transfer locks all three buttons. An error in the tree and the observer level hold OK and
    // Apply but leave Cancel, so the control can still be closed.
    const Case cases[] = {
        {"download running", true, 0, u"", false, false, false},
        {"tree in error", false, 2, u"", false, true, false},
        {"observer", false, 0, u"observer", false, true, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        FakeDtm caseDtm;
        StateController caseController;
        COfflineEditModel caseModel;
        caseModel.SetUserLevel(_bstr_t(c.userLevel));
        caseModel.Initialize(&caseController, &texts, static_cast<IDTMBaseServices*>(&caseDtm), _bstr_t(u"invoke-7"),
                             _bstr_t(u"KR70OfflineUI.UICtrl"));
        caseModel.Start();
        CTextDataSetEventImpl typed(10, 1, _bstr_t(u"5"), _bstr_t(u"PT-101"), true);
        caseModel.HandleEvent(&typed);
        if (c.transfer)
            caseModel.UpdateUI(500, _bstr_t(u""));
        caseController.tree.overallState = c.overallState;
        // Reported after the transfer has started, so the download case also shows that a harmless
        // tree state does not lift the transfer's lock before the rebuild.
        caseModel.OnViewStateChanged(10);

        caseModel.UpdateUI(1, _bstr_t(u"<DTMInfo languageChanged='1'/>"));
        EXPECT_EQ(caseController.actions.enabled.at(100), c.ok);
        EXPECT_EQ(caseController.actions.enabled.at(200), c.cancel);
        EXPECT_EQ(caseController.actions.enabled.at(300), c.apply);
        // The toolbar follows the transfer alone; an error in the tree or the observer level does
        // not touch it.
        for (const auto& button : caseController.toolbar.enabled)
            EXPECT_EQ(button.second, !c.transfer) << button.first;
        if (c.transfer)
        {
            // The end of the transfer gives them back, with the changes to apply.
            caseModel.UpdateUI(502, _bstr_t(u""));
            EXPECT_TRUE(caseController.actions.enabled.at(100));
            EXPECT_TRUE(caseController.actions.enabled.at(300));
        }
        caseModel.Stop();
    }
}

TEST_F(OfflineEditModelTest, TheTreesErrorStateHoldsOkAndApply)
{
    Start();
    Type(5, u"PT-101");
    controller.tree.overallState = 2;
    // The model learns of the new state through this call; setting the field of the fake has no
    // effect by itself.
    model.OnViewStateChanged(10);
    EXPECT_FALSE(Enabled(100));
    EXPECT_FALSE(Enabled(300));

    controller.tree.overallState = 1;
    model.OnViewStateChanged(10);
    // State 1 is enough to give both buttons back; the typed value is still unapplied, so Apply
    // returns too.
    EXPECT_TRUE(Enabled(100));
    EXPECT_TRUE(Enabled(300));

    Action(300);
    controller.tree.overallState = 0;
    model.OnViewStateChanged(10);
    // OK depends on the tree alone here, whereas Apply also needs changes, and the action above
    // has just applied them.
    EXPECT_TRUE(Enabled(100));
    EXPECT_FALSE(Enabled(300)) << "Apply follows modified";

    Type(5, u"PT-102");
    // Takes effect at once on a running session, with no event in between.
    model.SetUserLevel(_bstr_t(u"observer"));
    EXPECT_FALSE(Enabled(300));
}

TEST_F(OfflineEditModelTest, ViewsAreActivatedRequestedAndPrunedAfterTwentyActivations)
{
    Start();
    ListView shown(40);
    // View 40 exists and view 41 does not, so of the two requests below the second alone has to
    // fetch a layout.
    controller.views = {{40, &shown}};
    CViewRequestEventImpl known(40);
    EXPECT_TRUE(Dispatch(known));
    CViewRequestEventImpl unknown(41);
    EXPECT_TRUE(Dispatch(unknown));
    EXPECT_EQ(dtm.Matching("GetViewLayoutDescription"), Calls{"GetViewLayoutDescription KR70OfflineUI.UICtrl 1 41"});
    EXPECT_TRUE(dtm.Matching("GetControlsViewData").empty()) << "a view request reloads no data";

    controller.log.clear();
    // Nineteen activations stay below the limit: the history grows to 19 entries and no view is
    // removed.
    for (LONG id = 1; id <= 19; ++id)
    {
        CViewActivatedEventImpl activated(id);
        Dispatch(activated);
    }
    EXPECT_EQ(model.GetCurrentViewId(), 19);
    EXPECT_EQ(model.GetPreviousViewId(), 18);
    EXPECT_EQ(model.GetViewHistory().size(), 19u);
    EXPECT_TRUE(controller.log.empty());

    CViewActivatedEventImpl twentieth(20);
    Dispatch(twentieth);
    Calls removed;
    // The expected removals run from the more recent view to the older ones, so the list is built
    // downwards.
    for (LONG id = 14; id >= 1; --id)
        removed.push_back("RemoveView " + std::to_string(id));
    EXPECT_EQ(controller.log, removed);
    // After the pruning the history is down to its five newest entries, the newest in front, and
    // counting can begin again from there.
    EXPECT_EQ(model.GetViewHistory(), (std::deque<LONG>{20, 19, 18, 17, 16}));
}

// The view the controller shows (a tabbed view whose page changes activate its pages) is
// never pruned, however long ago it was activated itself.
TEST_F(OfflineEditModelTest, TheShownViewIsNeverPruned)
{
    Start();
    // The controller keeps naming view 3 as the shown one throughout, although the model hears of
    // twenty activations.
    controller.currentViewId = 3;
    controller.log.clear();
    for (LONG id = 1; id <= 20; ++id)
    {
        CViewActivatedEventImpl activated(id);
        Dispatch(activated);
    }
    Calls removed;
    // The same list as in the test before, without view 3, which lies well outside the five newest
    // and is spared for being shown.
    for (LONG id = 14; id >= 1; --id)
        if (id != 3)
            removed.push_back("RemoveView " + std::to_string(id));
    EXPECT_EQ(controller.log, removed);
}

TEST_F(OfflineEditModelTest, ToolbarButtonsHideTheTreeAndPrintAtOnce)
{
    Start();
    // Button 10 works as a switch, so its check state matters: 1 hides the tree and 0 shows it
    // again.
    EXPECT_TRUE(Action(10, 1));
    EXPECT_TRUE(controller.navigationHidden);
    Action(10, 0);
    EXPECT_FALSE(controller.navigationHidden);

    // Kept as a named event because the check state is read back from it afterwards.
    CActionEventImpl print(11, 0);
    EXPECT_TRUE(Dispatch(print));
    // The request carries the number 2 as VT_INT; the recorded type makes a change to another
    // integer type visible.
    EXPECT_EQ(dtm.Matching("SetItem"), Calls{"SetItem PrintRequest vt" + std::to_string(VT_INT) + " 2"});
    // The model writes to the event: it went in with check state 0 and comes back with 2, so the
    // print button does not stay pressed or released like a switch.
    EXPECT_EQ(print.GetCheckState(), 2);
}

} // namespace
