// The online edit model against a recording controller and a scripted DTM:
// the start with and without the device check, the view data and its reads,
// the cyclic refresh on the manual clock, the write-through of values, the
// notifications, the view cache, and the stop and close paths.
#include <gtest/gtest.h>

#include <set>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Contracts/UiKinds.h"
#include "Platform/AtlCom.h"
#include "Platform/CommCtrl.h"
#include "Platform/Clock.h"
#include "Contracts/EditSessionActions.h"
#include "Platform/ObjBase.h"
#include "Platform/WinInspect.h"
#include "Platform/WinReg.h"
#include "Platform/WinResource.h"
#include "Platform/WinUser.h"
#include "UI/Contracts/Choice.h"
#include "UI/Contracts/Events/ActionEvent.h"
#include "UI/Contracts/Events/ValueEvent.h"
#include "UI/Contracts/Events/ComboBoxSetEvent.h"
#include "UI/Contracts/Events/CommandEvent.h"
#include "UI/Shell/Views/GenericTabbedApplicationView.h"
#include "UI/Contracts/IApplicationView.h"
#include "UI/Contracts/ITextResource.h"
#include "UI/Shell/Online/ConsistencyView.h"
#include "UI/Shell/Online/OnlineEditModel.h"
#include "UI/Shell/Online/TimerView.h"
#include "UI/support/RecordingController.h"
#include "UI/support/FakeApplicationView.h"
#include "UI/support/FakeUIController.h"
#include "UI/Contracts/Events/ViewEvent.h"
#include "UI/Shell/Online/CurrentGraphView.h"
#include "UI/Shell/Online/PVGraphView.h"
#include "support/TempRegistry.h"

namespace
{
using uitest::RecordingController;
using Strings = std::vector<std::string>;

std::string Narrow(const WCHAR* text)
{
    return text != nullptr ? WideToUtf8(text) : std::string();
}

BSTR Alloc(const std::u16string& text)
{
    return SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
}

// The DTM as the online model reaches it: base services, parameter access,
// user interaction and method interaction on one object. Every call that
// matters is recorded as one line; the answers are scripted.
class FakeDtm : public IDispatchImpl<IDTMBaseServices>,
                public IDispatchImpl<IParameterAccess>,
                public IDispatchImpl<IUserInteraction>,
                public IDispatchImpl<IMethodInteraction>
{
public:
    Strings calls;
    bool offerParameterAccess = true;
    std::map<std::u16string, std::u16string> items;
    std::u16string dtmInfo = u"<DTMInfo state='Online'/>";
    std::u16string layout = u"<UILayoutDescription><NavigationArea/><ApplicationArea/></UILayoutDescription>";
    std::u16string viewData = u"<ViewData/>";
    std::map<LONG, std::u16string> controlData;
    // The descriptor kind by parameter (0, numeric, when absent).
    std::map<LONG, LONG> kinds;
    std::u16string setError;
    // Answers of _ManageEditSession by action (VARIANT_TRUE when absent).
    std::map<LONG, VARIANT_BOOL> answers;
    LONG userAnswer = 7; // No
    HRESULT closeAnswer = S_OK;
    bool offerUserInteraction = true;
    ULONG refs = 1;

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
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override { return --refs; }

    // IDTMBaseServices
    HRESULT _CloseRequest(BSTR invokeId) override
    {
        calls.push_back("CloseRequest " + Narrow(invokeId));
        return closeAnswer;
    }
    HRESULT _GetText(BSTR, BSTR*) override { return E_NOTIMPL; }
    HRESULT _LockDataSet(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT _UnlockDataSet(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT _GetVersionInfo(BSTR*) override { return E_NOTIMPL; }
    HRESULT _GetDTMInfo(BSTR* info) override
    {
        *info = Alloc(dtmInfo);
        return S_OK;
    }
    HRESULT _GetItem(BSTR name, VARIANT* value) override
    {
        const auto found = items.find(name);
        if (found == items.end())
            return E_INVALIDARG;
        value->vt = VT_BSTR;
        value->bstrVal = Alloc(found->second);
        return S_OK;
    }
    HRESULT _SetItem(BSTR name, VARIANT value, VARIANT_BOOL* done) override
    {
        calls.push_back("SetItem " + Narrow(name) + " " + std::to_string(value.vt) + " " + std::to_string(value.intVal));
        *done = VARIANT_TRUE;
        return S_OK;
    }
    HRESULT _RegisterActiveXControl(BSTR, BSTR, IUnknown*, VARIANT_BOOL, VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT _UnregisterActiveXControl(BSTR, VARIANT_BOOL, VARIANT_BOOL*) override { return E_NOTIMPL; }

    // IParameterAccess
    HRESULT _GetLayoutDescription(BSTR, LONG, BSTR* text) override
    {
        calls.push_back("GetLayoutDescription");
        *text = Alloc(layout);
        return S_OK;
    }
    HRESULT _GetViewData(BSTR, LONG, LONG, BSTR*) override { return E_NOTIMPL; }
    HRESULT _GetControlsViewData(LONG, BSTR list, BSTR* data) override
    {
        calls.push_back("GetControlsViewData");
        *data = Alloc(viewData);
        return S_OK;
    }
    HRESULT _GetParameterDescription(LONG, LONG id, LONG* kind, BSTR* data) override
    {
        calls.push_back("GetParameterDescription " + std::to_string(id));
        const auto found = controlData.find(id);
        if (found == controlData.end())
            return E_INVALIDARG;
        *kind = kinds.count(id) != 0 ? kinds[id] : 0;
        *data = Alloc(found->second);
        return S_OK;
    }
    HRESULT _SetParameterValue(LONG, LONG id, BSTR value, BSTR* error) override
    {
        calls.push_back("SetParameterValue " + std::to_string(id) + " " + Narrow(value));
        *error = Alloc(setError);
        return S_OK;
    }
    HRESULT _QueueParameterRead(LONG, BSTR, ULONG id, LONG, VARIANT_BOOL* queued) override
    {
        calls.push_back("QueueRead " + std::to_string(id));
        *queued = VARIANT_TRUE;
        return S_OK;
    }
    HRESULT _QueueParameterWrite(LONG, BSTR, ULONG, BSTR, VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT _CancelQueuedReads(BSTR, VARIANT_BOOL, VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT _CancelQueuedWrites(BSTR, VARIANT_BOOL, VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT _ManageEditSession(LONG uiKind, LONG action, BSTR argument, VARIANT_BOOL* result) override
    {
        calls.push_back("Action " + std::to_string(action) + (SysStringLen(argument) != 0 ? " " : "") +
                        (action == EditActionPreEdit ? std::string("<list>") : Narrow(argument)) +
                        (uiKind != 2 ? " kind " + std::to_string(uiKind) : ""));
        const auto found = answers.find(action);
        *result = found != answers.end() ? found->second : VARIANT_TRUE;
        return S_OK;
    }
    HRESULT _GetFunctionId(BSTR, LONG*) override { return E_NOTIMPL; }
    HRESULT _GetViewLayoutDescription(BSTR, LONG, LONG viewId, BSTR* text) override
    {
        calls.push_back("GetViewLayoutDescription " + std::to_string(viewId));
        *text = Alloc(layout);
        return S_OK;
    }

    // IUserInteraction
    HRESULT _ShowMessage(LONG type, BSTR, BSTR text) override
    {
        calls.push_back("ShowMessage " + std::to_string(type) + " " + Narrow(text));
        return S_OK;
    }
    HRESULT _AskUser(LONG type, BSTR, BSTR text, LONG buttons, LONG defaultButton, LONG* answer) override
    {
        calls.push_back("AskUser " + std::to_string(type) + " " + Narrow(text) + " " + std::to_string(buttons) + " " +
                        std::to_string(defaultButton));
        *answer = userAnswer;
        return S_OK;
    }

    // IMethodInteraction
    HRESULT _StartMethod(BSTR, BSTR method, VARIANT_BOOL* accepted) override
    {
        calls.push_back("StartMethod " + Narrow(method));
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
        calls.push_back("SetMethodResponse");
        *done = VARIANT_TRUE;
        return S_OK;
    }
};

// Texts: the key itself, unless a test gives one.
class KeyTexts : public ITextResource
{
public:
    std::map<std::u16string, std::u16string> byKey;
    _bstr_t GetText(const _bstr_t& key) override
    {
        const auto found = byKey.find(std::u16string(static_cast<const char16_t*>(key), key.length()));
        return found != byKey.end() ? _bstr_t(found->second.c_str()) : key;
    }
    _bstr_t GetText(LONG) override { return _bstr_t(u"UI_TEXT"); }
};

// A view of the layout: its list of controls, how often its controls'
// enabled states were refreshed, and the tags it has controls for (any tag
// while none are given).
class FakeView : public uitest::FakeApplicationView
{
public:
    explicit FakeView(ULONG id) : m_id(id) {}
    ULONG GetViewId() override { return m_id; }
    _bstr_t GetListOfControls() override { return _bstr_t(u"<ListOfControls/>"); }
    void RefreshEnabledStates() override { ++refreshes; }
    bool HasControlFor(const _bstr_t& tag) override
    {
        return tags.empty() || tags.count(std::u16string(static_cast<const WCHAR*>(tag))) != 0;
    }

    int refreshes = 0;
    std::set<std::u16string> tags;

private:
    ULONG m_id;
};

// An action area that records which way a button was switched.
class SwitchLoggingActionArea : public uitest::RecordingActionArea
{
public:
    explicit SwitchLoggingActionArea(Strings& log) : RecordingActionArea(log), m_log(log) {}
    void EnableButton(int id, bool enable) override
    {
        m_log.push_back("EnableButton " + std::to_string(id) + (enable ? " 1" : " 0"));
    }

private:
    Strings& m_log;
};

// The recording controller with a main window, owning the views given to it
// as the real controller does.
class OwningController : public RecordingController
{
public:
    HWND mainWindow = nullptr;
    std::map<LONG, std::unique_ptr<IApplicationView>> owned;
    SwitchLoggingActionArea switchingArea{log};

    HWND GetMainWindow() override { return mainWindow; }
    IActionArea* GetActionArea() override { return &switchingArea; }
    bool AddView(LONG id, IApplicationView* view) override
    {
        if (views.count(id) != 0)
            return false;
        log.push_back("AddView " + std::to_string(id));
        views[id] = view;
        owned[id].reset(view);
        return true;
    }
    void RemoveView(LONG id) override
    {
        log.push_back("RemoveView " + std::to_string(id));
        views.erase(id);
        owned.erase(id);
    }
    // Adds a view the test keeps.
    FakeView* Show(LONG id)
    {
        auto view = std::make_unique<FakeView>(static_cast<ULONG>(id));
        FakeView* raw = view.get();
        views[id] = raw;
        owned[id] = std::move(view);
        currentViewId = id;
        return raw;
    }
};

constexpr char16_t kViewData[] =
    u"<ViewData preEditActionFlag='0'>"
    u"<ControlData tag='14' parameterID='14' handling='ParameterHandlingBoth' enabled='1'/>"
    u"<ControlData tag='15' parameterID='15' handling='ParameterHandlingRead' refreshing='1'/>"
    u"<ControlData tag='x' parameterID='x1' refreshing='1'/>"
    u"<ControlData tag='60' parameterID='60' handling='ParameterHandlingWrite'/>"
    u"<ControlData tag='61' parameterID='61' handling='ParameterHandlingNone'/>"
    u"<ControlData tag='16' parameterID='16' handling='ParameterHandlingRead' refreshing='1'/>"
    u"</ViewData>";

class OnlineEditModel : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CoInitialize(nullptr);
        Kr70SetClock(&clock);
        controller.mainWindow = ::CreateWindowExW(0, u"STATIC", u"frame", WS_POPUP | WS_VISIBLE, 0, 0, 600, 400,
                                                  nullptr, nullptr, nullptr, nullptr);
        dtm.items[u"IsIdentityCheckNeeded"] = u"0";
        dtm.items[u"IsConsistencyUploadNeeded"] = u"0";
        dtm.items[u"CyclicTimeInterval"] = u"2000";
        dtm.viewData = kViewData;
    }
    void TearDown() override
    {
        model.reset();
        controller.owned.clear();
        ::DestroyWindow(controller.mainWindow);
        Kr70SetClock(nullptr);
        CoUninitialize();
    }

    void StartModel()
    {
        model = std::make_unique<COnlineEditModel>();
        model->Initialize(&controller, &texts, static_cast<IDTMBaseServices*>(&dtm), u"invoke-1",
                          u"KR70OnlineUI.UICtrl");
        model->Start();
    }

    // Activates a view the way the controller does: the activation event, then
    // the reload the model asks for.
    FakeView* Activate(LONG id)
    {
        FakeView* view = controller.Show(id);
        CViewActivatedEventImpl activated(id);
        EXPECT_TRUE(model->HandleEvent(&activated));
        return view;
    }

    bool TimerDue()
    {
        MSG message{};
        return ::PeekMessageW(&message, model->GetTimerView()->m_hWnd, WM_TIMER, WM_TIMER, PM_REMOVE) != FALSE;
    }

    Kr70ManualClock clock{1000};
    OwningController controller;
    KeyTexts texts;
    FakeDtm dtm;
    std::unique_ptr<COnlineEditModel> model;
};

// ---- Start-up ----------------------------------------------------------------------------------

TEST_F(OnlineEditModel, StartRunsTheDeviceCheckOnlyWhenTheDtmAsksForOne)
{
    struct Case
    {
        const char* name;
        const char16_t* identity; // nullptr: the item is missing
        const char16_t* consistency;
        VARIANT_BOOL startAnswer;
        bool actionStart;      // action 0 sent
        int proxyState;        // the consistency proxy's state after start
        bool refusalLogged;
    };
    const Case cases[] = {
        {"both empty", u"", u"", VARIANT_TRUE, true, 1, false},
        {"both missing", nullptr, nullptr, VARIANT_TRUE, true, 1, false},
        {"both false", u"false", u"0", VARIANT_TRUE, false, 0, false},
        {"identity only", u"1", u"0", VARIANT_TRUE, true, 1, false},
        {"refused start", u"1", u"1", VARIANT_FALSE, true, 0, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        dtm.calls.clear();
        controller.log.clear();
        dtm.items.erase(u"IsIdentityCheckNeeded");
        dtm.items.erase(u"IsConsistencyUploadNeeded");
        if (c.identity != nullptr)
            dtm.items[u"IsIdentityCheckNeeded"] = c.identity;
        if (c.consistency != nullptr)
            dtm.items[u"IsConsistencyUploadNeeded"] = c.consistency;
        dtm.answers[0] = c.startAnswer;
        Kr70ClearWindowLog();
        model.reset();
        controller.owned.clear();
        controller.views.clear();
        StartModel();

        EXPECT_EQ(std::count(dtm.calls.begin(), dtm.calls.end(), "Action 0"), c.actionStart ? 1 : 0);
        EXPECT_EQ(model->GetConsistencyProxy().GetState(), c.proxyState);
        // The consistency view belongs to the controller; the timer view is the model's.
        EXPECT_NE(dynamic_cast<CConsistencyView*>(controller.GetView(ConsistencyViewId)), nullptr);
        ASSERT_NE(model->GetTimerView(), nullptr);
        EXPECT_FALSE(::IsWindowVisible(model->GetTimerView()->m_hWnd));
        // The check's layout ends in the normal layout unless the DTM runs the check.
        const bool checkShown =
            std::find(controller.log.begin(), controller.log.end(), "ShowView 99999") != controller.log.end();
        EXPECT_EQ(checkShown, c.actionStart);
        EXPECT_EQ(controller.log.back() == "HideToolbar 0", c.proxyState == 0);
        const Strings log = Kr70WindowLogEntries();
        const bool logged = std::any_of(log.begin(), log.end(), [](const std::string& entry) {
            return entry.find("refused to start the check") != std::string::npos;
        });
        EXPECT_EQ(logged, c.refusalLogged);
    }
}

TEST_F(OnlineEditModel, TheCyclicIntervalComesFromTheDtmWhenItIsAUsablePeriod)
{
    const std::pair<const char16_t*, int> cases[] = {
        {u"2000", 2000}, {u"abc", 5000}, {u"", 5000}, {u"0", 5000}, {u"-20", 5000}, {nullptr, 5000}};
    for (const auto& [text, interval] : cases)
    {
        SCOPED_TRACE(text != nullptr ? Narrow(text) : "missing");
        if (text != nullptr)
            dtm.items[u"CyclicTimeInterval"] = text;
        else
            dtm.items.erase(u"CyclicTimeInterval");
        model.reset();
        controller.views.clear();
        controller.owned.clear();
        StartModel();
        EXPECT_EQ(model->GetCyclicInterval(), interval);
    }
}

TEST_F(OnlineEditModel, TheDtmStateDecidesEditingAndALanguageChangeRebuildsTheInterface)
{
    StartModel();
    EXPECT_TRUE(model->IsOnline());
    EXPECT_TRUE(model->IsEditingAllowed());
    FakeView* view = controller.Show(50004);

    model->UpdateUI(1, u"<DTMInfo state='online'/>"); // the exact text only
    EXPECT_FALSE(model->IsOnline());
    EXPECT_FALSE(model->IsEditingAllowed());
    EXPECT_EQ(view->refreshes, 1);
    model->UpdateUI(1, u"<DTMInfo isCommunicating='1'/>"); // no state: unchanged
    EXPECT_FALSE(model->IsOnline());
    EXPECT_EQ(view->refreshes, 1);

    dtm.calls.clear();
    model->UpdateUI(1, u"<DTMInfo state='Online' languageChanged='1'/>");
    EXPECT_TRUE(model->IsOnline());
    EXPECT_EQ(dtm.calls, (Strings{"GetLayoutDescription"}));
    model->UpdateUI(1, u"not xml"); // dropped
}

// A language change rebuilds the action area (with an enabled Close), the
// tree and the toolbar. While a method or an edit action owns the interface,
// the rebuilt areas are locked again; the end of the method gives them back
// as they were before it. Without one, nothing is locked.
TEST_F(OnlineEditModel, ALanguageChangeDuringAMethodOrEditActionKeepsTheInterfaceLocked)
{
    struct Case
    {
        const char* name;
        std::function<void(COnlineEditModel&)> begin;
        LONG endNotification; // 0: nothing runs
    };
    const Case cases[] = {
        {"method",
         [](COnlineEditModel& model) {
             CCommandEventImpl zeroTrim(UIEventCommand, 50004, 7, u"zero_trim");
             model.HandleEvent(&zeroTrim);
         },
         5001},
        {"edit action",
         [](COnlineEditModel& model) {
             CTextDataSetEventImpl typed(50004, 1, u"40", u"2.5", true);
             model.HandleEvent(&typed);
         },
         1601},
        {"nothing runs", [](COnlineEditModel&) {}, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        model.reset();
        controller.views.clear();
        controller.owned.clear();
        StartModel();
        controller.Show(50004);
        controller.navigationHidden = false;
        dtm.answers[12] = VARIANT_FALSE;
        dtm.answers[13] = VARIANT_TRUE;
        c.begin(*model);
        ASSERT_EQ(model->GetMethodProxy().GetMethodState(), c.endNotification != 0 ? 1 : 0);

        controller.log.clear();
        model->UpdateUI(1, u"<DTMInfo state='Online' languageChanged='1'/>");
        const auto layout = std::find(controller.log.rbegin(), controller.log.rend(), "LoadLayout");
        ASSERT_NE(layout, controller.log.rend()) << "the layout is loaded again";
        const Strings afterRebuild(controller.log.end() - (layout - controller.log.rbegin()), controller.log.end());
        if (c.endNotification == 0)
        {
            EXPECT_EQ(std::count(controller.log.begin(), controller.log.end(), "EnableAllButtons 0"), 0);
            continue;
        }
        EXPECT_EQ(afterRebuild, (Strings{"SetNavigationHidden 1", "EnableAllButtons 0", "HideToolbar 1"}));

        controller.log.clear();
        model->UpdateUI(c.endNotification, u"");
        EXPECT_EQ(model->GetMethodProxy().GetMethodState(), 0);
        EXPECT_NE(std::find(controller.log.begin(), controller.log.end(), "EnableAllButtons 1"), controller.log.end());
        EXPECT_FALSE(controller.navigationHidden) << "the tree shown before the method is shown again";
    }
}

// ---- View data, reads and the cyclic refresh ---------------------------------------------------

TEST_F(OnlineEditModel, ActivatingAViewLoadsItsDataReadsEveryReadableParameterAndRefreshesCyclically)
{
    StartModel();
    dtm.calls.clear();
    Activate(50004);

    // Parameters 60 (write-only) and 61 (no handling) are not read: the
    // device cannot be asked for them.
    EXPECT_EQ(dtm.calls, (Strings{"Action 6", "GetControlsViewData", "Action 12 <list>", "Action 4 14", "Action 4 15",
                                  "Action 4 16"}));
    // Readable parameters are shown but not editable; write-only ones stay
    // editable with their value marked not available.
    const std::string shown = RecordingController::Narrow(controller.lastViewData);
    EXPECT_NE(shown.find("parameterID=\"14\" handling=\"ParameterHandlingBoth\" enabled=\"0\""), std::string::npos)
        << shown;
    EXPECT_NE(shown.find("parameterID=\"60\" handling=\"ParameterHandlingWrite\" available=\"0\""), std::string::npos)
        << shown;
    EXPECT_EQ(shown.find("refreshing=\"1\" enabled"), std::string::npos) << shown;
    EXPECT_EQ(model->GetRefreshIds(), (std::vector<ULONG>{15, 16}));
    ASSERT_TRUE(model->GetTimerView()->IsRunning());

    // Each period of the DTM's interval reads the refreshing parameters again.
    dtm.calls.clear();
    clock.Advance(1999);
    EXPECT_FALSE(TimerDue());
    clock.Advance(1);
    ASSERT_TRUE(TimerDue());
    model->OnCyclicTimer();
    EXPECT_EQ(dtm.calls, (Strings{"Action 4 15", "Action 4 16"}));

    // A view without refreshing parameters stops the refresh.
    dtm.viewData = u"<ViewData><ControlData tag='14' parameterID='14'/></ViewData>";
    Activate(50006);
    EXPECT_FALSE(model->GetTimerView()->IsRunning());
    EXPECT_TRUE(model->GetRefreshIds().empty());
}

// The view data is parsed once per text: shown again with the same text, the
// view gets the same marks and the same parameters are read and refreshed,
// the marks made once; another text is taken as it comes.
TEST_F(OnlineEditModel, ViewDataAnsweredAgainWithTheSameTextReadsAndMarksAsTheFirstTime)
{
    StartModel();
    Activate(50004);
    const std::string first = RecordingController::Narrow(controller.lastViewData);
    for (int again = 0; again < 2; ++again)
    {
        SCOPED_TRACE(again);
        dtm.calls.clear();
        Activate(50006);
        Activate(50004);
        EXPECT_EQ(dtm.calls, (Strings{"Action 6", "GetControlsViewData", "Action 4 14", "Action 4 15", "Action 4 16",
                                      "Action 6", "GetControlsViewData", "Action 4 14", "Action 4 15", "Action 4 16"}));
        EXPECT_EQ(RecordingController::Narrow(controller.lastViewData), first);
        EXPECT_EQ(model->GetRefreshIds(), (std::vector<ULONG>{15, 16}));
    }
    EXPECT_NE(first.find("parameterID=\"60\" handling=\"ParameterHandlingWrite\" available=\"0\"/>"), std::string::npos)
        << first;

    dtm.viewData = u"<ViewData><ControlData tag='16' parameterID='16' handling='ParameterHandlingRead' refreshing='1'/>"
                   u"<ControlData tag='60' parameterID='60' handling='ParameterHandlingWrite'/></ViewData>";
    dtm.calls.clear();
    Activate(50004);
    EXPECT_EQ(dtm.calls, (Strings{"Action 6", "GetControlsViewData", "Action 4 16"}));
    EXPECT_EQ(model->GetRefreshIds(), (std::vector<ULONG>{16}));
    const std::string shown = RecordingController::Narrow(controller.lastViewData);
    EXPECT_NE(shown.find("parameterID=\"60\" handling=\"ParameterHandlingWrite\" available=\"0\"/>"), std::string::npos)
        << shown;
    EXPECT_EQ(shown.find("parameterID=\"14\""), std::string::npos) << shown;
}

TEST_F(OnlineEditModel, ReadsTheDtmRefusesAreLoggedWithTheirParameters)
{
    StartModel();
    dtm.answers[4] = VARIANT_FALSE;
    Kr70ClearWindowLog();
    Activate(50004);
    model->OnCyclicTimer();
    const Strings log = Kr70WindowLogEntries();
    EXPECT_NE(std::find(log.begin(), log.end(),
                        "COnlineEditModel: the DTM refused 3 of 3 view reads (parameters 14, 15, 16)"),
              log.end());
    EXPECT_NE(std::find(log.begin(), log.end(), "COnlineEditModel: the DTM refused 2 of 2 cyclic reads (parameters 15, 16)"),
              log.end());
}

TEST_F(OnlineEditModel, PreEditActionsOfAViewTakeTheInterfaceUnlessAMethodOwnsIt)
{
    StartModel();
    dtm.answers[12] = VARIANT_TRUE;
    Activate(50004);
    EXPECT_EQ(model->GetMethodProxy().GetMethodState(), 1);
    EXPECT_EQ(model->GetMethodProxy().GetEditActionState(), 1);
    dtm.calls.clear();
    Activate(50006);
    EXPECT_EQ(std::count(dtm.calls.begin(), dtm.calls.end(), "Action 12 <list>"), 0);
    model->UpdateUI(1601, u"");
    EXPECT_EQ(model->GetMethodProxy().GetMethodState(), 0);
}

// ---- Value events ------------------------------------------------------------------------------

TEST_F(OnlineEditModel, AnAcceptedValueIsWrittenThroughTheDtmAtOnce)
{
    StartModel();
    controller.Show(50004);
    dtm.answers[12] = VARIANT_FALSE;
    dtm.answers[13] = VARIANT_FALSE;
    struct Case
    {
        const char* name;
        std::function<std::unique_ptr<CUIEventBase>()> make;
        const char* written; // the SetParameterValue line, or nullptr for nothing sent
        bool answer;
        bool reloaded;
    };
    const Case cases[] = {
        {"text", [] { return std::make_unique<CTextDataSetEventImpl>(50004, 1, u"40", u"2.5", true); },
         "SetParameterValue 40 2.5", true, true},
        {"invalid text", [] { return std::make_unique<CTextDataSetEventImpl>(50004, 1, u"40", u"abc", false); },
         nullptr, false, false},
        {"bit mask", [] { return std::make_unique<CBitEnumSetEventImpl>(50004, 2, u"41", -1, true); },
         "SetParameterValue 41 4294967295", true, true},
        {"invalid bit mask", [] { return std::make_unique<CBitEnumSetEventImpl>(50004, 2, u"41", 3, false); },
         nullptr, true, true},
        {"choice",
         [] { return std::make_unique<CComboBoxSetEventImpl>(50004, 3, u"44", CChoice(u"kPa", u"12", 0), 1); },
         "SetParameterValue 44 12", true, true},
        {"invalid choice", [] { return std::make_unique<CComboBoxSetEventImpl>(50004, 3, u"44", CChoice(true), -1); },
         nullptr, false, false},
        {"generic", [] { return std::make_unique<CGenericSetEventImpl>(50004, 4, u"45", u"on", true); },
         "SetParameterValue 45 on", true, true},
        {"invalid generic", [] { return std::make_unique<CGenericSetEventImpl>(50004, 4, u"45", u"on", false); },
         nullptr, true, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        dtm.calls.clear();
        std::unique_ptr<CUIEventBase> event = c.make();
        EXPECT_EQ(model->HandleEvent(event.get()), c.answer);
        Strings expected;
        if (c.written != nullptr)
        {
            const std::string tag = std::string(c.written).substr(18, 2);
            expected = {c.written, "Action 5 " + tag, "Action 13 " + tag};
        }
        if (c.reloaded)
            expected.push_back("GetControlsViewData");
        ASSERT_GE(dtm.calls.size(), expected.size());
        EXPECT_EQ(Strings(dtm.calls.begin(), dtm.calls.begin() + static_cast<long>(expected.size())), expected);
        EXPECT_FALSE(event->HasError());
    }
}

TEST_F(OnlineEditModel, ARejectedValueShowsTheDtmsTextAndWritesNothing)
{
    StartModel();
    controller.Show(50004);
    dtm.setError = u"Value out of range";
    dtm.calls.clear();
    CTextDataSetEventImpl typed(50004, 1, u"40", u"900", true);
    EXPECT_TRUE(model->HandleEvent(&typed));
    EXPECT_EQ(dtm.calls, (Strings{"SetParameterValue 40 900"}));
    EXPECT_TRUE(typed.HasError());
    EXPECT_EQ(RecordingController::Narrow(typed.GetErrorMessage()), "Value out of range");
}

// The DTM refuses the write (it shuts down, or too many requests wait): the
// event fails with the DTM's text naming the parameter by its label, no
// post-edit action is asked, the refusal is logged, and the device's value is
// read back past the DTM's limit (the view is not reloaded with the refused
// value the DTM still holds; the read's notification brings the device's).
TEST_F(OnlineEditModel, AWriteTheDtmRefusesFailsTheEventAndReadsTheDevicesValueBack)
{
    StartModel();
    controller.Show(50004);
    dtm.answers[12] = VARIANT_FALSE;
    dtm.answers[5] = VARIANT_FALSE;
    dtm.controlData[40] = u"<ControlData tag='40' label='Damping' value='2.5'/>";
    // No label of its own: an entry's label is not the parameter's name.
    dtm.controlData[45] = u"<ControlData tag='45' value='1'><Choice label='Yes' value='1'/></ControlData>";
    struct Case
    {
        const char* name;
        std::function<std::unique_ptr<CUIEventBase>()> make;
        const char* written;
        const char* message;
    };
    const Case cases[] = {
        {"text with a label", [] { return std::make_unique<CTextDataSetEventImpl>(50004, 1, u"40", u"2.5", true); },
         "SetParameterValue 40 2.5", "ERROR_WRITING_PARAM Damping"},
        {"choice without description",
         [] { return std::make_unique<CComboBoxSetEventImpl>(50004, 3, u"44", CChoice(u"kPa", u"12", 0), 1); },
         "SetParameterValue 44 12", "ERROR_WRITING_PARAM 44"},
        {"choice with entries but no label",
         [] { return std::make_unique<CComboBoxSetEventImpl>(50004, 4, u"45", CChoice(u"Yes", u"1", 0), 1); },
         "SetParameterValue 45 1", "ERROR_WRITING_PARAM 45"},
    };
    texts.byKey[u"ERROR_WRITING_PARAM"] = u"ERROR_WRITING_PARAM %s";
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        dtm.calls.clear();
        Kr70ClearWindowLog();
        std::unique_ptr<CUIEventBase> event = c.make();
        EXPECT_TRUE(model->HandleEvent(event.get()));
        const std::string tag = std::string(c.written).substr(18, 2);
        EXPECT_EQ(dtm.calls, (Strings{c.written, "Action 5 " + tag, "GetParameterDescription " + tag, "QueueRead " + tag}));
        EXPECT_TRUE(event->HasError());
        EXPECT_EQ(RecordingController::Narrow(event->GetErrorMessage()), c.message);
        EXPECT_EQ(Kr70WindowLogEntries(),
                  (Strings{"COnlineEditModel: the DTM refused to write parameter " + tag +
                           " to the device (it is shutting down or too many requests wait); the device keeps its value"}));
    }
}

TEST_F(OnlineEditModel, APostEditActionTakesTheInterfaceAfterTheWrite)
{
    StartModel();
    controller.Show(50004);
    dtm.answers[12] = VARIANT_FALSE;
    dtm.answers[13] = VARIANT_TRUE;
    CTextDataSetEventImpl typed(50004, 1, u"40", u"2.5", true);
    EXPECT_TRUE(model->HandleEvent(&typed));
    EXPECT_EQ(model->GetMethodProxy().GetEditActionState(), 1);
    // Under the edit action a further write asks for no post-edit action.
    dtm.calls.clear();
    CTextDataSetEventImpl again(50004, 1, u"41", u"3", true);
    EXPECT_TRUE(model->HandleEvent(&again));
    EXPECT_EQ(std::count(dtm.calls.begin(), dtm.calls.end(), "Action 13 41"), 0);
}

// ---- Notifications -----------------------------------------------------------------------------

TEST_F(OnlineEditModel, ChangedValuesRefreshTheCurrentViewAndBadIdsAreDropped)
{
    StartModel();
    controller.Show(50004);
    dtm.controlData[14] = u"<ControlData tag='14' value='3.25'/>";
    dtm.calls.clear();
    controller.log.clear();
    model->UpdateUI(100, u"14");
    model->UpdateUI(110, u"14");
    model->UpdateUI(100, u"fourteen");
    model->UpdateUI(100, u"99"); // the DTM fails: dropped
    EXPECT_EQ(dtm.calls, (Strings{"GetParameterDescription 14", "GetParameterDescription 14",
                                  "GetParameterDescription 99"}));
    EXPECT_EQ(controller.log, (Strings{"UpdateView 50004", "UpdateView 50004"}));
    // The view is given the description parsed (the recording controller writes it out).
    EXPECT_EQ(RecordingController::Narrow(controller.lastViewData), "<ControlData tag=\"14\" value=\"3.25\"/>\r\n");

    // A parameter the shown view has no control for: the DTM is not asked.
    auto* shown = dynamic_cast<FakeView*>(controller.GetView(50004));
    ASSERT_NE(shown, nullptr);
    shown->tags = {u"14"};
    dtm.controlData[15] = u"<ControlData tag='15' value='1'/>";
    dtm.calls.clear();
    controller.log.clear();
    model->UpdateUI(100, u"15");
    model->UpdateUI(110, u"15");
    model->UpdateUI(100, u"14");
    EXPECT_EQ(dtm.calls, (Strings{"GetParameterDescription 14"}));
    EXPECT_EQ(controller.log, (Strings{"UpdateView 50004"}));
    shown->tags.clear();

    // A redisplay rebuilds the current view; an upload reloads its data.
    controller.log.clear();
    dtm.calls.clear();
    model->UpdateUI(120, u"14");
    EXPECT_EQ(controller.log, (Strings{"RemoveView 50004", "LoadLayout", "ShowView 50004"}));
    controller.Show(50004);
    dtm.calls.clear();
    model->UpdateUI(501, u"");
    EXPECT_TRUE(dtm.calls.empty());
    model->UpdateUI(503, u"Success");
    EXPECT_EQ(dtm.calls.front(), "GetControlsViewData");
}

// The trend views belong to the controller once registered; the model finds
// them by id, so a trend view the controller removed is never reached again.
// The loop current refreshes its controls like the process value does, and a
// description that is not numeric, or a value that is not a number, leaves
// the trend alone.
TEST_F(OnlineEditModel, TrendViewsChartNewValuesAndTheControlsStillFollow)
{
    StartModel();
    controller.Show(50004);
    dtm.controlData[15] = u"<ControlData tag='15' parameterID='15' value='12.5' unit='bar' valueType='EFloat' "
                         u"parameterType='EPrimitive' min='0' max='100' timestamp='  10  20  30   0'/>";
    dtm.controlData[16] = u"<ControlData tag='16' parameterID='16' value='4.2'/>";
    dtm.kinds[16] = 5; // no descriptor class

    for (LONG id : {PVTrendViewId, CurrentTrendViewId})
    {
        CViewRequestEventImpl request(id);
        EXPECT_TRUE(model->HandleEvent(&request));
    }
    EXPECT_NE(dynamic_cast<CPVGraphView*>(controller.GetView(PVTrendViewId)), nullptr);
    EXPECT_NE(dynamic_cast<CCurrentGraphView*>(controller.GetView(CurrentTrendViewId)), nullptr);
    controller.currentViewId = 50004;

    controller.log.clear();
    Kr70ClearWindowLog();
    model->UpdateUI(100, u"15");
    model->UpdateUI(100, u"16");
    EXPECT_EQ(controller.log, (Strings{"UpdateView 50004", "UpdateView 50004"}));
    const Strings log = Kr70WindowLogEntries();
    EXPECT_NE(std::find(log.begin(), log.end(),
                        "COnlineEditModel: parameter 16 has no numeric description; the trend skips it"),
              log.end());

    // Removed by the controller (pruning, a rebuild): the next value is not
    // charted into a view that is gone.
    controller.RemoveView(PVTrendViewId);
    controller.RemoveView(CurrentTrendViewId);
    controller.log.clear();
    model->UpdateUI(100, u"15");
    EXPECT_EQ(controller.log, (Strings{"UpdateView 50004"}));
}

// ---- View cache --------------------------------------------------------------------------------

TEST_F(OnlineEditModel, TwentyActivationsPruneTheViewsOutsideTheSixMostRecent)
{
    StartModel();
    controller.Show(70000); // never activated: kept
    for (LONG i = 0; i < 19; ++i)
        Activate(50000 + i);
    EXPECT_EQ(model->GetViewHistory().size(), 19u);
    EXPECT_NE(controller.GetView(50000), nullptr);

    controller.log.clear();
    Activate(50019);
    EXPECT_EQ(model->GetViewHistory(), (std::deque<LONG>{50019, 50018, 50017, 50016, 50015}));
    for (LONG i = 0; i < 20; ++i)
        EXPECT_EQ(controller.GetView(50000 + i) != nullptr, i >= 14) << i;
    EXPECT_NE(controller.GetView(70000), nullptr);
    EXPECT_NE(controller.GetView(ConsistencyViewId), nullptr);
}

// A tabbed view that the controller shows: each tab the user picks activates a page, and
// the twentieth activation prunes the view cache while the container handles that tab
// change. The shown container stays (AddressSanitizer checks that it is not deleted from
// under its own handler); views that are neither recent nor shown still go.
TEST_F(OnlineEditModel, PageChangesOfTheShownTabbedViewNeverPruneIt)
{
    StartModel();
    // Hands the container's page activations to the model, as the controller does.
    struct ToModel : uitest::FakeUIController
    {
        COnlineEditModel* model = nullptr;
        bool DispatchEvent(CUIEventBase* event) override { return model->HandleEvent(event); }
    } toModel;
    toModel.model = model.get();

    Activate(50010); // shown earlier, neither recent nor shown later: pruned
    auto* container = new CGenericTabbedApplicationView();
    ASSERT_NE(container->Create(controller.mainWindow), nullptr);
    container->SetViewId(900);
    container->SetController(&toModel);
    container->AddPage(_bstr_t(u"One"), new FakeView(901));
    container->AddPage(_bstr_t(u"Two"), new FakeView(902));
    ::MoveWindow(container->GetWindow(), 0, 0, 400, 300, TRUE);
    ::ShowWindow(container->GetWindow(), SW_SHOW);
    controller.views[900] = container;
    controller.owned[900].reset(container);
    controller.currentViewId = 900;
    CViewActivatedEventImpl shown(900);
    EXPECT_TRUE(model->HandleEvent(&shown));

    const HWND tab = container->GetTabControl().m_hWnd;
    for (int pick = 1; pick <= 20; ++pick)
    {
        RECT item{};
        ASSERT_TRUE(::SendMessageW(tab, TCM_GETITEMRECT, static_cast<WPARAM>(pick % 2), reinterpret_cast<LPARAM>(&item)));
        ASSERT_TRUE(Kr70ClickAt(tab, POINT{(item.left + item.right) / 2, (item.top + item.bottom) / 2}));
        Kr70PumpUntilIdle();
    }
    EXPECT_EQ(controller.GetView(900), container) << "the shown view stays";
    EXPECT_EQ(controller.GetView(50010), nullptr) << "the cache was pruned";
    EXPECT_LT(model->GetViewHistory().size(), 20u);
}

TEST_F(OnlineEditModel, TheHandleQuotaCountsAsLowOnlyWhenAQuotaIsNearlyUsedUp)
{
    testsupport::TempRegistry registry;
    ASSERT_EQ(registry.SetUpResult(), S_OK);
    StartModel();
    const DWORD gdiUsed = ::GetGuiResources(::GetCurrentProcess(), GR_GDIOBJECTS);
    const DWORD userUsed = ::GetGuiResources(::GetCurrentProcess(), GR_USEROBJECTS);
    ASSERT_GT(userUsed, 0u);

    struct Case
    {
        const char* name;
        bool write;
        DWORD gdiQuota;
        DWORD userQuota;
        bool low;
    };
    const Case cases[] = {
        {"no quota values", false, 0, 0, false},
        {"plenty", true, 10000, 10000, false},
        {"user quota 0", true, 10000, 0, false},
        {"both quotas 0", true, 0, 0, false},
        {"user quota nearly used", true, 10000, userUsed, true},
        {"gdi quota nearly used", true, gdiUsed == 0 ? 0 : gdiUsed, 10000, gdiUsed != 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        if (c.write)
        {
            HKEY key = nullptr;
            ASSERT_EQ(::RegCreateKeyExW(HKEY_LOCAL_MACHINE,
                                        u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Windows", 0, nullptr, 0,
                                        KEY_ALL_ACCESS, nullptr, &key, nullptr),
                      ERROR_SUCCESS);
            ::RegSetValueExW(key, u"GDIProcessHandleQuota", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&c.gdiQuota),
                             sizeof(DWORD));
            ::RegSetValueExW(key, u"USERProcessHandleQuota", 0, REG_DWORD,
                             reinterpret_cast<const BYTE*>(&c.userQuota), sizeof(DWORD));
            ::RegCloseKey(key);
        }
        EXPECT_EQ(model->IsHandleQuotaLow(), c.low);
    }
}

// ---- Actions, stop and close -------------------------------------------------------------------

TEST_F(OnlineEditModel, PrintIsAskedOfTheDtmOnlyAfterTheEvent)
{
    StartModel();
    HWND control = ::CreateWindowExW(0, u"STATIC", u"control", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                                     nullptr);
    ::SetParent(controller.mainWindow, control);
    dtm.calls.clear();
    CActionEventImpl print(COnlineEditModel::PrintButtonId, 0);
    EXPECT_TRUE(model->HandleEvent(&print));
    EXPECT_EQ(print.GetCheckState(), 2);
    EXPECT_TRUE(dtm.calls.empty());
    MSG message{};
    ASSERT_TRUE(::PeekMessageW(&message, control, UIM_PRINT_REQUEST, UIM_PRINT_REQUEST, PM_REMOVE));
    model->OnPrintRequest();
    EXPECT_EQ(dtm.calls, (Strings{"SetItem PrintRequest " + std::to_string(VT_INT) + " 3"}));
    ::SetParent(controller.mainWindow, nullptr);
    ::DestroyWindow(control);
}

TEST_F(OnlineEditModel, CloseDuringAMethodAsksAndNoKeepsTheControlUsable)
{
    StartModel();
    controller.Show(50004);
    CActionEventImpl close(COnlineEditModel::CloseButtonId, 2);

    // No method: the close is requested at once.
    controller.log.clear();
    EXPECT_TRUE(model->HandleEvent(&close));
    EXPECT_EQ(dtm.calls.back(), "CloseRequest invoke-1");
    EXPECT_TRUE(model->CanClose());

    CCommandEventImpl zeroTrim(UIEventCommand, 50004, 7, u"zero_trim");
    EXPECT_TRUE(model->HandleEvent(&zeroTrim));
    ASSERT_EQ(model->GetMethodProxy().GetMethodState(), 1);

    // "No": no close request, and the Close button works again.
    dtm.calls.clear();
    controller.log.clear();
    dtm.userAnswer = 7;
    EXPECT_TRUE(model->HandleEvent(&close));
    EXPECT_EQ(dtm.calls, (Strings{"AskUser 2 ONLINEUI_CANNOT_CLOSE_UI 4 6"}));
    EXPECT_EQ(controller.log, (Strings{"EnableButton 100 0", "EnableButton 100 1"}));
    EXPECT_FALSE(model->CanClose());
    EXPECT_EQ(dtm.calls.back(), "ShowMessage 1 ONLINEUI_CANNOT_CLOSE_UI");

    // "Yes": the close is requested and the release that follows is not refused.
    dtm.calls.clear();
    dtm.userAnswer = 6;
    EXPECT_TRUE(model->HandleEvent(&close));
    EXPECT_EQ(dtm.calls.back(), "CloseRequest invoke-1");
    EXPECT_TRUE(model->CanClose());
    dtm.calls.clear();
    model->Stop();
    EXPECT_EQ(dtm.calls, (Strings{"CancelMethod", "Action 6"}));
}

// A close request that fails leaves the control open: Close, disabled while
// the request is made, works again and the failure is logged; a request
// that succeeds keeps it disabled until the frame closes the control. During
// a method with nobody to ask, nothing is requested and Close comes back.
TEST_F(OnlineEditModel, CloseComesBackWhenTheCloseRequestFailsOrCannotBeConfirmed)
{
    StartModel();
    controller.Show(50004);
    CActionEventImpl close(COnlineEditModel::CloseButtonId, 2);
    struct Case
    {
        const char* name;
        HRESULT answer;
        Strings buttons;
    };
    const Case cases[] = {
        {"refused", E_FAIL, {"EnableButton 100 0", "EnableButton 100 1"}},
        {"disconnected", RPC_E_DISCONNECTED, {"EnableButton 100 0", "EnableButton 100 1"}},
        {"taken", S_OK, {"EnableButton 100 0"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        dtm.closeAnswer = c.answer;
        dtm.calls.clear();
        controller.log.clear();
        Kr70ClearWindowLog();
        EXPECT_TRUE(model->HandleEvent(&close));
        EXPECT_EQ(dtm.calls, (Strings{"CloseRequest invoke-1"}));
        EXPECT_EQ(controller.log, c.buttons);
        EXPECT_EQ(Kr70WindowLogEntries().size(), FAILED(c.answer) ? 1u : 0u);
    }

    dtm.closeAnswer = S_OK;
    CCommandEventImpl zeroTrim(UIEventCommand, 50004, 7, u"zero_trim");
    EXPECT_TRUE(model->HandleEvent(&zeroTrim));
    ASSERT_EQ(model->GetMethodProxy().GetMethodState(), 1);
    dtm.offerUserInteraction = false;
    dtm.calls.clear();
    controller.log.clear();
    EXPECT_TRUE(model->HandleEvent(&close));
    EXPECT_TRUE(dtm.calls.empty()) << ::testing::PrintToString(dtm.calls);
    EXPECT_EQ(controller.log, (Strings{"EnableButton 100 0", "EnableButton 100 1"}));
}

// The DTM reports that the frame kept the control open after a close
// request: Close works again; while a method owns the interface it stays
// out of reach (the method's end gives it back), and the user's consent to
// close during the method no longer stands, so a later close by the frame
// is refused again.
TEST_F(OnlineEditModel, TheFramesRefusalToCloseGivesCloseBackUnlessAMethodRuns)
{
    constexpr LONG closeRefused = 160;
    StartModel();
    controller.Show(50004);
    CActionEventImpl close(COnlineEditModel::CloseButtonId, 2);
    controller.log.clear();
    EXPECT_TRUE(model->HandleEvent(&close));
    EXPECT_EQ(controller.log, (Strings{"EnableButton 100 0"}));
    model->UpdateUI(closeRefused, u"");
    EXPECT_EQ(controller.log, (Strings{"EnableButton 100 0", "EnableButton 100 1"}));

    CCommandEventImpl zeroTrim(UIEventCommand, 50004, 7, u"zero_trim");
    EXPECT_TRUE(model->HandleEvent(&zeroTrim));
    ASSERT_EQ(model->GetMethodProxy().GetMethodState(), 1);
    dtm.userAnswer = 6; // Yes: close with the method running
    dtm.calls.clear();
    EXPECT_TRUE(model->HandleEvent(&close));
    EXPECT_EQ(dtm.calls.back(), "CloseRequest invoke-1");
    ASSERT_TRUE(model->CanClose());
    controller.log.clear();
    model->UpdateUI(closeRefused, u"");
    EXPECT_TRUE(controller.log.empty()) << ::testing::PrintToString(controller.log);
    EXPECT_FALSE(model->CanClose());
    model->Stop();
}

TEST_F(OnlineEditModel, StopCancelsWhatRunsAndAsksNothingOfADtmWithoutParameterAccess)
{
    dtm.items[u"IsConsistencyUploadNeeded"] = u"1";
    StartModel();
    model->UpdateUI(141, u"");
    model->UpdateUI(140, u"30");
    ASSERT_EQ(model->GetConsistencyProxy().GetState(), 2);
    dtm.calls.clear();
    model->Stop();
    EXPECT_EQ(dtm.calls, (Strings{"Action 6", "Action 1 CancelConsistencyUpload"}));

    dtm.offerParameterAccess = false;
    model.reset();
    controller.views.clear();
    controller.owned.clear();
    dtm.items[u"IsConsistencyUploadNeeded"] = u"0";
    StartModel();
    controller.Show(50004);
    dtm.calls.clear();
    Activate(50006);
    model->OnCyclicTimer();
    model->Stop();
    EXPECT_TRUE(std::none_of(dtm.calls.begin(), dtm.calls.end(),
                             [](const std::string& call) { return call.rfind("Action", 0) == 0; }));
}

} // namespace
