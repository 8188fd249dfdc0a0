// The ActiveX core through a control object of the shared control code, on a
// frame thread with the control host's frame window: binding to a DTM, the
// order of Init and the window, release, and the delivery of the DTM's
// notifications while an event handler pumps messages.
//
// The DTM is a recording fake; its notification thread is an apartment
// thread that calls the control's IUpdateUI through the global interface
// table, so each call reaches the control on its own thread whenever that
// thread pumps.
#include "UI/Contracts/Events/ActionEvent.h"
#include "UI/Shell/Core/ControlResources.h"
#include "UI/Shell/Core/EditModelBase.h"
#include "UI/Shell/Areas/ToolTipManager.h"
#include "UI/Shell/Core/UICtrlImpl.h"

#include "support/ApartmentThread.h"
#include "support/ControlHost.h"
#include "support/FakeFrame.h"
#include "support/GitAccess.h"
#include "support/SingleInterfaceObject.h"

#include "Platform/AtlModule.h"
#include "Platform/Clock.h"
#include "Platform/Threads.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
using testsupport::ApartmentThread;
using testsupport::ControlHost;
using testsupport::FakeFrame;

class CoreTestModule : public CAtlDllModuleT<CoreTestModule>
{
public:
    CoreTestModule() : CAtlDllModuleT(nullptr) {}
};
CoreTestModule g_module;

struct ITestCtrl : IDispatch
{
protected:
    ~ITestCtrl() = default;
};
} // namespace
KR70_INTERFACE_ID(ITestCtrl, "0F6C2B7A-3E51-4D8B-9C1E-7A2D4B6E8F10")

namespace
{
inline constexpr CLSID CLSID_TestCtrl = MakeGuid("0F6C2B7A-3E51-4D8B-9C1E-7A2D4B6E8F11");
constexpr char16_t kInvokeId[] = u"invoke-1";
constexpr char16_t kProgId[] = u"Test.UICtrl";
constexpr LONG kPumpingAction = 7;
constexpr LONG kThrowingNotification = 666;

// What the tests read back, written on the frame thread.
struct Record
{
    mutable std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> notifications; // "<id>:<text>", in delivery order
    int deliveredInsideHandler = 0;
    bool inHandler = false;
    bool started = false;
    HWND mainWindowAtStart = nullptr;
    int stops = 0;

    template <class F>
    void Change(F&& change)
    {
        std::lock_guard<std::mutex> lock(mutex);
        change();
        changed.notify_all();
    }
    bool WaitFor(std::size_t count)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, testsupport::kDefaultWait, [&] { return notifications.size() >= count; });
    }
    std::vector<std::string> Notifications() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return notifications;
    }
};

// An edit model whose action handler pumps messages until the test lets it
// go (as a handler does that waits in a modal dialog of the frame), and that
// dispatches a second event from inside the first when told to.
class PumpingEditModel : public CEditModelBase
{
public:
    Record* record = nullptr;
    HANDLE entered = nullptr;
    HANDLE release = nullptr;
    bool nested = false;
    bool canClose = true;
    bool throwAtStart = false;

    void Start() override
    {
        record->Change([&] {
            record->started = true;
            record->mainWindowAtStart = m_controller != nullptr ? m_controller->GetMainWindow() : nullptr;
        });
        if (throwAtStart)
            throw std::runtime_error("start failed");
    }
    void Stop() override
    {
        record->Change([&] { ++record->stops; });
        CEditModelBase::Stop();
    }
    bool CanClose() override { return canClose; }
    void UpdateUI(LONG id, const _bstr_t& text) override
    {
        if (id == kThrowingNotification)
            throw std::runtime_error("bad notification");
        record->Change([&] {
            record->notifications.push_back(std::to_string(id) + ":" + std::string(text));
            if (record->inHandler)
                ++record->deliveredInsideHandler;
        });
    }
    bool OnAction(CActionEvent& event) override
    {
        if (event.GetActionId() != kPumpingAction)
            return false;
        if (nested)
        {
            CActionEventImpl inner(kPumpingAction + 1);
            m_controller->DispatchEvent(&inner);
        }
        record->Change([&] { record->inHandler = true; });
        ::SetEvent(entered);
        testsupport::PumpingWait(release, INFINITE);
        record->Change([&] { record->inHandler = false; });
        return true;
    }
};

class TestCtrl : public CUICtrlImpl<TestCtrl, ITestCtrl, &CLSID_TestCtrl>
{
public:
    enum
    {
        IDD = CControlResources::ControlDialogId
    };
    static HRESULT UpdateRegistry(BOOL) noexcept { return S_OK; }
    HRESULT FinalConstruct()
    {
        SetAsync(true);
        SetProgId(_bstr_t(kProgId));
        SetEditModel(&model);
        return S_OK;
    }
    PumpingEditModel model;
};

// The DTM's services as a control sees them; records on the frame thread.
class FakeDtm final : public testsupport::SingleInterfaceObject<IDTMBaseServices>
{
public:
    enum class Offer
    {
        BaseServices,
        Nothing,
    };
    Offer offer = Offer::BaseServices;
    VARIANT_BOOL registrationAnswer = VARIANT_TRUE;
    std::u16string dtmInfo = u"<DTMInfo state='Online' dataSetState='default' tag='PT-1' name='KR70' "
                             u"userLevel='maintenance' isPrivateDialogEnabled='1' modifiedInDevice='0'/>";
    std::vector<std::string> calls;
    IUnknown* registeredControl = nullptr;

    // A DTM that offers nothing answers IUnknown only.
    HRESULT QueryInterface(REFIID iid, void** ppv) override
    {
        if (ppv != nullptr && offer == Offer::Nothing && iid != IID_IUnknown)
        {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        return SingleInterfaceObject::QueryInterface(iid, ppv);
    }

    HRESULT _CloseRequest(BSTR) override { return S_OK; }
    HRESULT _GetText(BSTR key, BSTR* text) override
    {
        const std::u16string answer = u"##" + std::u16string(key, SysStringLen(key));
        *text = SysAllocString(answer.c_str());
        return S_OK;
    }
    HRESULT _LockDataSet(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT _UnlockDataSet(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT _GetVersionInfo(BSTR*) override { return E_NOTIMPL; }
    HRESULT _GetDTMInfo(BSTR* info) override
    {
        *info = SysAllocString(dtmInfo.c_str());
        return S_OK;
    }
    HRESULT _GetItem(BSTR, VARIANT*) override { return E_NOTIMPL; }
    HRESULT _SetItem(BSTR, VARIANT, VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT _RegisterActiveXControl(BSTR progId, BSTR invokeId, IUnknown* control, VARIANT_BOOL lock,
                                    VARIANT_BOOL* result) override
    {
        calls.push_back("register " + std::string(_bstr_t(progId, true)) + " " + std::string(_bstr_t(invokeId, true)) +
                        (lock == VARIANT_TRUE ? " lock" : " nolock"));
        registeredControl = control;
        *result = registrationAnswer;
        return S_OK;
    }
    HRESULT _UnregisterActiveXControl(BSTR invokeId, VARIANT_BOOL unlock, VARIANT_BOOL* result) override
    {
        calls.push_back("unregister " + std::string(_bstr_t(invokeId, true)) +
                        (unlock == VARIANT_TRUE ? " unlock" : " nounlock"));
        *result = VARIANT_TRUE;
        return S_OK;
    }
};

std::u16string FunctionCall()
{
    return testsupport::FunctionCallOf(3);
}

class FdtActiveXCore : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(CControlResources::Register(g_module.GetModuleInstance(), u"CoreTest", ControlLibrary::Online));
    }

    void SetUp() override
    {
        m_entered = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
        m_release = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
        m_dispatched = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    }

    void TearDown() override
    {
        CloseControl();
        m_notifier.Stop();
        Kr70SetClock(nullptr);
        ::CloseHandle(m_entered);
        ::CloseHandle(m_release);
        ::CloseHandle(m_dispatched);
        m_dtm->Release();
    }

    // Lets a pumping handler go, drops the notification thread's proxy and
    // closes the control and the frame window; the threads stay for the next one.
    void CloseControl()
    {
        ::SetEvent(m_release);
        m_frame.Thread().Flush();
        m_notifier.Run([&] { m_updateUI = nullptr; });
        m_frame.Run([&] {
            testsupport::GitRevoke(m_cookie);
            m_cookie = 0;
        });
        m_host.reset(); // destroys the frame window and the control's window with it
        m_frame.Run([&] {
            if (m_control != nullptr)
                m_control->Release();
            m_control = nullptr;
        });
        ::ResetEvent(m_release);
        ::ResetEvent(m_entered);
        m_dtm->calls.clear();
        std::lock_guard<std::mutex> lock(m_record.mutex);
        m_record.notifications.clear();
        m_record.deliveredInsideHandler = 0;
        m_record.inHandler = false;
        m_record.started = false;
        m_record.mainWindowAtStart = nullptr;
        m_record.stops = 0;
    }

    // Creates the control (not through the library: its class directly),
    // its window in the host's frame window and calls Init, in `order`.
    VARIANT_BOOL Open(ControlHost::InitOrder order = ControlHost::InitOrder::WindowFirst,
                      const std::u16string& functionCall = FunctionCall(), bool throwAtStart = false)
    {
        m_host = std::make_unique<ControlHost>(m_frame);
        return m_frame.Run([&] {
            CComObject<TestCtrl>* control = nullptr;
            EXPECT_EQ(CComObject<TestCtrl>::CreateInstance(&control), S_OK);
            control->AddRef();
            m_control = control;
            control->model.record = &m_record;
            control->model.entered = m_entered;
            control->model.release = m_release;
            control->model.throwAtStart = throwAtStart;
            VARIANT_BOOL result = 12345;
            auto init = [&] {
                EXPECT_EQ(control->Init(_bstr_t(kInvokeId), _bstr_t(functionCall.c_str()), m_dtm, &result), S_OK);
            };
            auto window = [&] {
                HWND hwnd = nullptr;
                RECT rect{0, 0, 800, 600};
                EXPECT_EQ(control->CreateControlWindow(m_host->FrameWindow(), &rect, &hwnd), S_OK);
            };
            if (order == ControlHost::InitOrder::InitFirst)
            {
                init();
                window();
            }
            else
            {
                window();
                init();
            }
            m_cookie = testsupport::GitRegister(static_cast<IUpdateUI*>(control), uuidof<IUpdateUI>());
            return result;
        });
    }

    // The DTM's notification thread: one call through the table's proxy.
    HRESULT NotifyPayload(LONG id, const _variant_t& payload)
    {
        return m_notifier.Run([&] {
            if (m_updateUI == nullptr)
                m_updateUI = testsupport::GitFetch<IUpdateUI>(m_cookie);
            return m_updateUI->OnUpdateUI(id, payload);
        });
    }
    HRESULT Notify(LONG id, const std::u16string& text) { return NotifyPayload(id, _variant_t(text.c_str())); }

    // Starts the pumping action on the frame thread and waits until its handler pumps.
    void EnterHandler(bool nested = false)
    {
        m_frame.Run([&] { m_control->model.nested = nested; });
        ::ResetEvent(m_dispatched);
        m_frame.Thread().Post([this] {
            CActionEventImpl event(kPumpingAction);
            m_control->Controller().DispatchEvent(&event);
            ::SetEvent(m_dispatched);
        });
        ASSERT_EQ(::WaitForSingleObject(m_entered, 60000), WAIT_OBJECT_0);
    }

    // Lets the handler return and waits until its dispatch has ended. First
    // every message posted so far (the queued notifications' own messages)
    // is served inside the handler's pump, while the controller is busy.
    void LeaveHandler()
    {
        m_frame.Thread().Flush();
        ::SetEvent(m_release);
        ASSERT_EQ(::WaitForSingleObject(m_dispatched, 60000), WAIT_OBJECT_0);
        m_frame.Thread().Flush();
    }

    Kr70ManualClock m_clock;
    FakeFrame m_frame;
    ApartmentThread m_notifier{"notification"};
    std::unique_ptr<ControlHost> m_host;
    FakeDtm* m_dtm = new FakeDtm();
    CComObject<TestCtrl>* m_control = nullptr;
    IUpdateUIPtr m_updateUI;
    DWORD m_cookie = 0;
    Record m_record;
    HANDLE m_entered = nullptr;
    HANDLE m_release = nullptr;
    HANDLE m_dispatched = nullptr;
};

TEST_F(FdtActiveXCore, InitChecksTheFunctionCallAndRegistersWithTheDtmTakingALock)
{
    struct Case
    {
        const char* name;
        std::u16string functionCall;
        VARIANT_BOOL result;
        bool registered;
    };
    const Case cases[] = {
        {"the function call document", FunctionCall(), VARIANT_TRUE, true},
        {"the schema named in a comment only", u"<!-- x-schema:DTMFunctionCallSchema.xml --><FDT/>", VARIANT_TRUE, true},
        {"no schema", u"<FDT xmlns='x-schema:Other.xml'/>", VARIANT_FALSE, false},
        {"an empty text", u"", VARIANT_FALSE, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CloseControl();
        EXPECT_EQ(Open(ControlHost::InitOrder::WindowFirst, c.functionCall), c.result);
        EXPECT_EQ(m_frame.Run([&] { return m_control->IsBound(); }), c.registered);
        if (c.registered)
        {
            EXPECT_EQ(m_dtm->calls, std::vector<std::string>{"register Test.UICtrl invoke-1 lock"});
            EXPECT_TRUE(m_frame.Run([&] { return m_control->Controller().IsRegistered(); }));
            EXPECT_TRUE(m_record.started);
        }
        else
        {
            EXPECT_TRUE(m_dtm->calls.empty());
            EXPECT_FALSE(m_record.started);
        }
    }
}

// A frame that calls Init again on a bound control (with the same DTM under
// another invoke id, or with another object) is refused: the control stays
// registered once, and its release gives back that registration and its lock.
TEST_F(FdtActiveXCore, ASecondInitOfABoundControlIsRefusedAndItsReleaseUnregistersTheFirst)
{
    EXPECT_EQ(Open(), VARIANT_TRUE);
    auto* other = new FakeDtm();
    for (IUnknown* dtm : {static_cast<IUnknown*>(static_cast<IDTMBaseServices*>(m_dtm)),
                          static_cast<IUnknown*>(static_cast<IDTMBaseServices*>(other))})
    {
        VARIANT_BOOL again = 12345;
        EXPECT_EQ(m_frame.Run([&] { return m_control->Init(_bstr_t(u"invoke-2"), _bstr_t(FunctionCall().c_str()), dtm, &again); }),
                  S_OK);
        EXPECT_EQ(again, VARIANT_FALSE);
    }
    EXPECT_EQ(m_dtm->calls, std::vector<std::string>{"register Test.UICtrl invoke-1 lock"});
    EXPECT_TRUE(other->calls.empty());
    VARIANT_BOOL released = VARIANT_FALSE;
    m_frame.Run([&] { return m_control->PrepareToRelease(&released); });
    EXPECT_EQ(released, VARIANT_TRUE);
    EXPECT_EQ(m_dtm->calls, (std::vector<std::string>{"register Test.UICtrl invoke-1 lock", "unregister invoke-1 unlock"}));
    EXPECT_TRUE(other->calls.empty());
    other->Release();
}

TEST_F(FdtActiveXCore, ARefusedRegistrationStillAnswersTrueButLeavesTheControlUnregistered)
{
    m_dtm->registrationAnswer = VARIANT_FALSE;
    EXPECT_EQ(Open(), VARIANT_TRUE);
    EXPECT_FALSE(m_frame.Run([&] { return m_control->Controller().IsRegistered(); }));
    EXPECT_TRUE(m_record.started);
    // Released without a lock to give back.
    EXPECT_EQ(m_frame.Run([&] {
                  VARIANT_BOOL result = VARIANT_FALSE;
                  m_control->PrepareToRelease(&result);
                  return result;
              }),
              VARIANT_TRUE);
    EXPECT_EQ(m_dtm->calls.back(), "unregister invoke-1 nounlock");
}

TEST_F(FdtActiveXCore, ADtmWithoutServicesIsRefusedButTheUserInterfaceIsBuilt)
{
    m_dtm->offer = FakeDtm::Offer::Nothing;
    EXPECT_EQ(Open(), VARIANT_FALSE);
    EXPECT_TRUE(m_record.started);
    EXPECT_FALSE(m_frame.Run([&] { return m_control->Controller().IsRegistered(); }));
}

TEST_F(FdtActiveXCore, InitBeforeTheWindowBuildsTheUserInterfaceWhenTheWindowIsCreated)
{
    for (ControlHost::InitOrder order : {ControlHost::InitOrder::WindowFirst, ControlHost::InitOrder::InitFirst})
    {
        SCOPED_TRACE(order == ControlHost::InitOrder::InitFirst ? "Init first" : "window first");
        CloseControl();
        EXPECT_EQ(Open(order), VARIANT_TRUE);
        EXPECT_TRUE(m_record.started);
        // The edit model starts with the main frame (the splitter) in place.
        EXPECT_NE(m_record.mainWindowAtStart, nullptr);
        EXPECT_EQ(m_frame.Run([&] { return ::GetParent(m_control->Splitter().m_hWnd); }),
                  m_frame.Run([&] { return m_control->m_hWnd; }));
    }
}

TEST_F(FdtActiveXCore, AnEditModelThatThrowsAtStartLeavesInitAnsweringNormally)
{
    EXPECT_EQ(Open(ControlHost::InitOrder::WindowFirst, FunctionCall(), true), VARIANT_TRUE);
    CloseControl();
    EXPECT_EQ(Open(ControlHost::InitOrder::InitFirst, FunctionCall(), true), VARIANT_TRUE);
    EXPECT_TRUE(m_record.started);
}

TEST_F(FdtActiveXCore, PrepareToReleaseUnregistersUnlessTheEditModelRefusesToClose)
{
    EXPECT_EQ(Open(), VARIANT_TRUE);
    const ULONG references = m_dtm->References();
    auto prepare = [&] {
        return m_frame.Run([&] {
            VARIANT_BOOL result = 12345;
            EXPECT_EQ(m_control->PrepareToRelease(&result), S_OK);
            return result;
        });
    };
    m_frame.Run([&] { m_control->model.canClose = false; });
    EXPECT_EQ(prepare(), VARIANT_FALSE);
    EXPECT_EQ(m_dtm->calls.size(), 1u);
    EXPECT_EQ(m_record.stops, 0);

    m_frame.Run([&] { m_control->model.canClose = true; });
    EXPECT_EQ(prepare(), VARIANT_TRUE);
    EXPECT_EQ(m_dtm->calls.back(), "unregister invoke-1 unlock");
    EXPECT_EQ(m_record.stops, 1);
    EXPECT_LT(m_dtm->References(), references);
    EXPECT_FALSE(m_frame.Run([&] { return m_control->IsBound(); }));
    // A second one finds nothing to release and still answers.
    EXPECT_EQ(prepare(), VARIANT_TRUE);
    EXPECT_EQ(m_dtm->calls.size(), 2u);
}

// The tooltip relay hook is installed by a control that was initialized and
// removed by that control only: a second control whose Init never came
// leaves the first one's hook in place when its window goes.
TEST_F(FdtActiveXCore, AControlThatNeverInstalledTheTooltipHookCannotRemoveIt)
{
    EXPECT_EQ(Open(), VARIANT_TRUE);
    EXPECT_TRUE(m_frame.Run([] { return CToolTipManager::IsHookInstalled(); }));
    m_frame.Run([&] {
        CComObject<TestCtrl>* second = nullptr;
        ASSERT_EQ(CComObject<TestCtrl>::CreateInstance(&second), S_OK);
        second->AddRef();
        second->model.record = &m_record;
        HWND window = nullptr;
        RECT rect{0, 0, 200, 200};
        EXPECT_EQ(static_cast<IKr70ControlWindow*>(second)->CreateControlWindow(m_host->FrameWindow(), &rect, &window),
                  S_OK);
        ::DestroyWindow(window);
        second->Release();
        EXPECT_TRUE(CToolTipManager::IsHookInstalled());
        ::DestroyWindow(m_control->m_hWnd);
        EXPECT_FALSE(CToolTipManager::IsHookInstalled());
    });
}

// The container's window entry: one window per control, in a window of the
// container, and none after it was destroyed.
TEST_F(FdtActiveXCore, TheControlWindowEntryRefusesWhatItCannotDo)
{
    EXPECT_EQ(Open(), VARIANT_TRUE);
    m_frame.Run([&] {
        IKr70ControlWindow* entry = m_control;
        RECT rect{0, 0, 100, 100};
        HWND created = reinterpret_cast<HWND>(1);
        EXPECT_EQ(entry->CreateControlWindow(m_host->FrameWindow(), &rect, nullptr), E_POINTER);
        EXPECT_EQ(entry->CreateControlWindow(reinterpret_cast<HWND>(0x7777), &rect, &created), E_INVALIDARG);
        EXPECT_EQ(created, nullptr);
        EXPECT_EQ(entry->CreateControlWindow(m_host->FrameWindow(), &rect, &created), E_UNEXPECTED);
        HWND window = nullptr;
        EXPECT_EQ(entry->GetControlWindow(&window), S_OK);
        EXPECT_EQ(window, m_control->m_hWnd);
        EXPECT_EQ(::GetParent(window), m_host->FrameWindow());
        // The embedding interfaces of a document container are not offered.
        IUnknown* other = nullptr;
        EXPECT_EQ(m_control->QueryInterface(MakeGuid("00000112-0000-0000-C000-000000000046"), // the OLE object
                                            reinterpret_cast<void**>(&other)),
                  E_NOINTERFACE);
        ::DestroyWindow(window);
        EXPECT_EQ(entry->GetControlWindow(&window), S_OK);
        EXPECT_EQ(window, nullptr);
        // Without a position the window takes the template's size.
        EXPECT_EQ(entry->CreateControlWindow(m_host->FrameWindow(), nullptr, &created), S_OK);
        RECT client{};
        ::GetClientRect(created, &client);
        EXPECT_GT(client.right, 443);
        EXPECT_GT(client.bottom, 320);
    });
}

TEST_F(FdtActiveXCore, NotificationsOfAnIdleControlAreDeliveredAtOnceOnTheFrameThread)
{
    EXPECT_EQ(Open(), VARIANT_TRUE);
    EXPECT_EQ(Notify(100, u"1"), S_OK);
    EXPECT_EQ(Notify(100, u"2"), S_OK);
    EXPECT_EQ(m_record.Notifications(), (std::vector<std::string>{"100:1", "100:2"}));
    EXPECT_EQ(m_frame.Run([&] { return m_control->QueuedNotifications(); }), 0u);
}

// While an event handler pumps, notifications are queued; once it returns
// they are delivered in arrival order, none lost, none inside the handler,
// whether or not the handler dispatched a nested event meanwhile.
TEST_F(FdtActiveXCore, NotificationsArrivingWhileAHandlerPumpsAreDeliveredAfterItInOrder)
{
    for (bool nested : {false, true})
    {
        SCOPED_TRACE(nested ? "with a nested dispatch" : "one dispatch");
        CloseControl();
        EXPECT_EQ(Open(), VARIANT_TRUE);
        ASSERT_NO_FATAL_FAILURE(EnterHandler(nested));
        for (const char16_t* text : {u"1", u"2", u"3"})
            EXPECT_EQ(Notify(100, text), S_OK);
        // Each queued notification's message was handled inside the handler's
        // pump, while the controller was still busy: all three wait.
        m_frame.Thread().Flush();
        EXPECT_EQ(m_frame.Run([&] { return m_control->QueuedNotifications(); }), 3u);
        EXPECT_TRUE(m_record.Notifications().empty());
        ASSERT_NO_FATAL_FAILURE(LeaveHandler());
        ASSERT_TRUE(m_record.WaitFor(3));
        EXPECT_EQ(m_record.Notifications(), (std::vector<std::string>{"100:1", "100:2", "100:3"}));
        EXPECT_EQ(m_record.deliveredInsideHandler, 0);
    }
}

// A notification that comes while older ones still wait (the controller idle
// again, the retry not yet run: the clock stands still) is delivered behind them.
TEST_F(FdtActiveXCore, ANotificationAfterTheHandlerIsDeliveredBehindTheQueuedOnes)
{
    Kr70SetClock(&m_clock);
    EXPECT_EQ(Open(), VARIANT_TRUE);
    ASSERT_NO_FATAL_FAILURE(EnterHandler());
    EXPECT_EQ(Notify(141, u""), S_OK);
    EXPECT_EQ(Notify(140, u"0"), S_OK);
    ASSERT_NO_FATAL_FAILURE(LeaveHandler());
    EXPECT_EQ(m_frame.Run([&] { return m_control->QueuedNotifications(); }), 2u);
    EXPECT_EQ(Notify(142, u"success"), S_OK);
    EXPECT_EQ(m_record.Notifications(), (std::vector<std::string>{"141:", "140:0", "142:success"}));
    EXPECT_EQ(m_frame.Run([&] { return m_control->QueuedNotifications(); }), 0u);
}

// The retry after the handler runs on the control's timer: with the clock
// standing still nothing moves; advancing it delivers what waits.
TEST_F(FdtActiveXCore, QueuedNotificationsAreRetriedOnTheControlsTimer)
{
    Kr70SetClock(&m_clock);
    EXPECT_EQ(Open(), VARIANT_TRUE);
    ASSERT_NO_FATAL_FAILURE(EnterHandler());
    EXPECT_EQ(Notify(503, u""), S_OK);
    ASSERT_NO_FATAL_FAILURE(LeaveHandler());
    EXPECT_TRUE(m_record.Notifications().empty());
    m_clock.Advance(1000);
    ASSERT_TRUE(m_record.WaitFor(1));
    EXPECT_EQ(m_record.Notifications(), std::vector<std::string>{"503:"});
}

// A notification that cannot be delivered (its payload has no text): the
// direct call answers E_FAIL; a queued one fails inside the control's window
// procedure, which keeps the failure there, and the ones behind it still
// arrive. (A receiver's own failure never reaches the core: the controller
// catches it at the receiver, and the other receivers still get theirs.)
TEST_F(FdtActiveXCore, ANotificationThatCannotBeDeliveredDoesNotStopTheOthers)
{
    Kr70SetClock(&m_clock); // no retry on the timer: each queued item's own message delivers it
    EXPECT_EQ(Open(), VARIANT_TRUE);
    _variant_t noText;
    noText.vt = VT_NULL;
    EXPECT_EQ(NotifyPayload(100, noText), E_FAIL);
    EXPECT_EQ(Notify(kThrowingNotification, u""), S_OK);
    EXPECT_TRUE(m_record.Notifications().empty());

    ASSERT_NO_FATAL_FAILURE(EnterHandler());
    EXPECT_EQ(NotifyPayload(100, noText), S_OK);
    EXPECT_EQ(Notify(100, u"7"), S_OK);
    ASSERT_NO_FATAL_FAILURE(LeaveHandler());
    const auto drainOne = [&] {
        return m_frame.Run([&] { return ::SendMessageW(m_control->m_hWnd, UIM_NOTIFICATION, 0, 0); });
    };
    EXPECT_EQ(drainOne(), 0);
    EXPECT_TRUE(m_record.Notifications().empty());
    EXPECT_EQ(m_frame.Run([&] { return m_control->QueuedNotifications(); }), 1u);
    EXPECT_EQ(drainOne(), 0);
    EXPECT_EQ(m_record.Notifications(), std::vector<std::string>{"100:7"});
    EXPECT_EQ(Notify(100, u"8"), S_OK);
    EXPECT_EQ(m_record.Notifications(), (std::vector<std::string>{"100:7", "100:8"}));
}

} // namespace
