#include "UserSession.h"

#include "Contracts/UiKinds.h"
#include "ControlInput.h"
#include "FileReplace.h"
#include "RunDeadline.h"
#include "TestFrame.h"

#include "Platform/CommCtrl.h"
#include "Contracts/FrameworkInterfaces.h"
#include "Platform/OleAuto.h"
#include "Platform/WinInspect.h"

#include "WindowSnapshot.h"

#include <chrono>
#include <cstdio>

namespace testframe
{
namespace
{
// Where the session finds the damping value and the zero trim (the entries
// of the navigation tree and the label or button text in their views).
constexpr char16_t kOnlineDampingView[] = u"Process variables";
constexpr char16_t kOfflineDampingView[] = u"Signal conditioning";
constexpr char16_t kDampingLabel[] = u"Damping";
constexpr char16_t kZeroTrimView[] = u"Zero and span";
constexpr char16_t kZeroTrimButton[] = u"Set zero";
constexpr char16_t kPageAnswer[] = u"OK";
constexpr char16_t kPageCancel[] = u"Cancel";

std::string Quoted(const std::u16string& text)
{
    return "\"" + Utf8(text) + "\"";
}

bool Enabled(HWND window)
{
    return window != nullptr && IsWindow(window) && IsWindowVisible(window) && IsWindowEnabled(window);
}
} // namespace

CUserSession::CUserSession(Kind kind, CConsole& console, CFrameObject& frameObject, Frame frame, std::string snapshot)
    : m_kind(kind), m_console(console), m_frameObject(frameObject), m_frame(std::move(frame)),
      m_snapshot(std::move(snapshot)),
      m_invokeId(kind == Kind::Online ? u"testframe-online" : u"testframe-offline")
{
}

CUserSession::~CUserSession() = default;

void CUserSession::Run(IDtm* dtm)
{
    m_dtm = dtm;
    const bool online = m_kind == Kind::Online;
    m_console.Heading(std::string("DTM object 1: the user session with the ") + (online ? "online" : "offline") +
                      " control");
    if (!m_site.CreateFrameWindow(RECT{0, 0, 800, 600}, u"KR70 test frame"))
        Fail("the frame window cannot be created");
    // Each stage looks at the run's end request before it writes anything;
    // a stage that has begun writing goes on to the end of its step.
    Open(dtm);
    if (!Stopping())
        SelectView(online ? kOnlineDampingView : kOfflineDampingView, kDampingLabel);
    if (online)
    {
        if (!Stopping())
            EditDampingOnline();
        if (!Stopping())
            RunZeroTrim();
    }
    else if (!Stopping())
        EditDampingOffline();
    if (Stopping())
    {
        CloseAfterInterrupt();
        m_site.DestroyFrameWindow();
        if (m_frame.checkpoint)
            m_frame.checkpoint();
        Fail("the user session was interrupted");
    }
    Close(online ? u"Close" : u"OK");
    m_site.DestroyFrameWindow();
    m_console.Info("user session", std::to_string(m_steps) + " steps, each did what it should");
}

void CUserSession::Open(IDtm* dtm)
{
    const bool online = m_kind == Kind::Online;
    const CControlSite::Opened opened =
        m_site.Open(dtm, m_invokeId, FunctionCallOf(online ? kFunctionOnlineParameterize : kFunctionOfflineParameterize));
    m_console.Call(std::string("open the ") + (online ? "online" : "offline") +
                       " control (class id from IDtmActiveXInformation::GetActiveXGuid, CoCreateInstance, "
                       "its window, IDtmActiveXControl::Init)",
                   FAILED(opened.created) ? HResultText(opened.created)
                                          : HResultText(opened.initHResult) +
                                                (opened.initialized == VARIANT_TRUE ? ", TRUE" : ", FALSE"));
    if (FAILED(opened.created) || opened.window == nullptr)
        Fail(std::string("the ") + (online ? "online" : "offline") + " control cannot be opened (" +
             HResultText(opened.created) + "; is its library built and registered?)");
    if (FAILED(opened.initHResult) || opened.initialized != VARIANT_TRUE)
        Fail("IDtmActiveXControl::Init of the control answered " + HResultText(opened.initHResult));
    m_control = opened.window;
    if (online)
    {
        // Opening starts the device check: the identity, then, unless the
        // data set holds what the device holds (after the frame's upload it
        // does), the consistent upload. It has ended when the consistency
        // view reports the last of them and the normal layout is back.
        const std::u16string identity = DtmText(u"ONLINE_CHECKING_IDENTITY_END");
        const std::u16string success = DtmText(u"ONLINE_CONSISTENCY_SUCCESS");
        std::u16string reported;
        if (!WaitFor([&] {
                HWND progress = Kr70FindWindowByClass(m_control, PROGRESS_CLASSW);
                reported = progress != nullptr ? Kr70GetWindowText(GetWindow(progress, GW_HWNDPREV)) : u"";
                return (reported == identity || reported == success) && !IsWindowVisible(progress) &&
                       IsWindowVisible(NavigationTree(m_control));
            }))
            Fail("the online control's device check did not end within 60 s (its view shows " + Quoted(reported) +
                 ")");
        Step("opened the online control: its device check ended with " + Quoted(reported));
    }
    else
    {
        if (!WaitFor([&] {
                HWND tree = NavigationTree(m_control);
                return tree != nullptr && IsWindowVisible(tree) && SendMessageW(tree, TVM_GETCOUNT, 0, 0) > 0;
            }))
            Fail("the offline control shows no navigation tree");
        Step("opened the offline control on the uploaded data set");
    }
}

void CUserSession::SelectView(const std::u16string& entry, const std::u16string& label)
{
    if (!WaitFor([&] { return ClickTreeEntry(m_control, entry); }, 10))
        Fail("the navigation tree has no entry " + Quoted(entry) + " that takes a click");
    // Online a field takes input once its value has been read from the
    // device (the view's data come disabled, the value read refreshes the
    // control); offline at once.
    const bool online = m_kind == Kind::Online;
    std::u16string shown;
    bool readOnly = true;
    if (!WaitFor([&] {
            HWND field = FieldOf(m_control, label);
            shown = field != nullptr ? Kr70GetWindowText(field) : std::u16string();
            readOnly = !FieldTakesInput(field);
            return SelectedTreeEntry(m_control) == entry && !shown.empty() && !readOnly;
        }))
        Fail("clicking " + Quoted(entry) + " in the navigation tree showed no value of " + Quoted(label) +
             (shown.empty() ? std::string() : " that takes input (it shows " + Quoted(shown) + ")"));
    Step("selected " + Quoted(entry) + " in the navigation tree: " + Utf8(label) + " shows " + Quoted(shown) +
         (online ? " (read from the device)" : " (from the data set)"));
}

void CUserSession::EditDampingOnline()
{
    HWND field = FieldOf(m_control, kDampingLabel);
    if (!TypeIntoField(field, kDampingTyped, VK_RETURN))
        Fail("the damping field takes no input");
    std::u16string shown;
    if (!WaitFor([&] {
            shown = Kr70GetWindowText(FieldOf(m_control, kDampingLabel));
            return m_frame.deviceDamping() == kDampingWritten && shown == u"3.750";
        }))
        Fail("typing " + Utf8(kDampingTyped) + " and Enter did not write the damping value to the device (the field "
             "shows " + Quoted(shown) + ")");
    Step("typed " + Utf8(kDampingTyped) + " into " + Utf8(kDampingLabel) +
         " and pressed Enter: the DTM wrote it to the device, which holds 3.750; the field shows " + Quoted(shown));
}

void CUserSession::EditDampingOffline()
{
    HWND field = FieldOf(m_control, kDampingLabel);
    if (!TypeIntoField(field, kDampingTyped, VK_TAB))
        Fail("the damping field takes no input");
    if (!WaitFor([&] { return Enabled(ButtonOf(m_control, u"Apply")); }))
        Fail("typing " + Utf8(kDampingTyped) + " into " + Utf8(kDampingLabel) + " did not enable Apply");
    Step("typed " + Utf8(kDampingTyped) + " into " + Utf8(kDampingLabel) + " and left it: the field shows " +
         Quoted(Kr70GetWindowText(FieldOf(m_control, kDampingLabel))) + ", Apply is enabled");

    if (Stopping())
        return;
    const int saves = m_frameObject.SaveRequests();
    if (!Click(u"Apply"))
        Fail("the Apply button takes no click");
    if (!WaitFor([&] { return m_frameObject.SaveRequests() > saves && !Enabled(ButtonOf(m_control, u"Apply")); }))
        Fail("Apply did not hand the damping value to the data set (no save request of the DTM within 60 s)");
    Step("clicked Apply: the DTM took the value into the data set and asked the frame to save it");

    if (Stopping())
        return;
    m_frame.transfer(false, u"download-ui");
    if (m_frame.deviceDamping() != kDampingWritten)
        Fail("the frame's download did not write the damping value to the device");
    if (!WaitFor([&] { return Enabled(ButtonOf(m_control, u"OK")); }))
        Fail("the control's commands did not come back after the download");
    Step("the frame downloaded the data set: the device holds 3.750");
}

bool CUserSession::StartZeroTrim()
{
    if (!WaitFor([&] { return ClickTreeEntry(m_control, kZeroTrimView); }, 10))
        Fail("the navigation tree has no entry " + Quoted(kZeroTrimView) + " that takes a click");
    if (!WaitFor([&] { return Enabled(ButtonOf(m_control, kZeroTrimButton)); }))
        Fail("clicking " + Quoted(kZeroTrimView) + " showed no enabled " + Quoted(kZeroTrimButton) + " button");
    Step("selected " + Quoted(kZeroTrimView) + " in the navigation tree: the " + Quoted(kZeroTrimButton) +
         " button is enabled");
    if (Stopping())
        return false;
    if (!Click(kZeroTrimButton))
        Fail("the " + Quoted(kZeroTrimButton) + " button takes no click");
    return true;
}

void CUserSession::RunZeroTrim()
{
    if (!StartZeroTrim())
        return;
    // The method takes the interface (the navigation tree is hidden) and
    // shows its pages in the view; each is answered with its OK button. It
    // has ended when the interface is given back.
    auto ended = [&] { return IsWindowVisible(NavigationTree(m_control)) != FALSE && Enabled(ButtonOf(m_control, u"Close")); };
    // A page waits for its answer while one of its buttons takes a click.
    // From the run's end request on, the method's page shown takes Cancel
    // (the method is cancelled at its page, as a user cancels it) and the
    // pages of its abort methods that follow get OK; a page that offers only
    // Cancel (a count-down) is cancelled so that the abort method's command
    // follows at once.
    HWND answered = nullptr;
    int page = 0;
    bool cancelled = false;
    for (;;)
    {
        HWND ok = nullptr;
        HWND cancel = nullptr;
        auto waits = [&] {
            ok = ButtonOf(m_control, kPageAnswer);
            cancel = ButtonOf(m_control, kPageCancel);
            return (Enabled(ok) && ok != answered) || (Enabled(cancel) && cancel != answered && !Enabled(ok));
        };
        if (!WaitFor([&] { return waits() || (page > 0 && ended()); }))
            Fail("the zero trim showed no page with an " + Utf8(kPageAnswer) + " button and did not end within 60 s");
        if (page > 0 && ended() && !waits())
            break;
        ++page;
        if (page == 1)
            Step("clicked " + Quoted(kZeroTrimButton) + ": the zero trim shows its first page");
        const bool cancelsTheMethod = !cancelled && Stopping() && Enabled(cancel);
        const bool countdown = !Enabled(ok);
        const std::u16string button = cancelsTheMethod || countdown ? kPageCancel : kPageAnswer;
        if (!Click(button))
            Fail("the page's " + Utf8(button) + " button takes no click");
        answered = cancelsTheMethod || countdown ? cancel : ok;
        if (cancelsTheMethod)
        {
            cancelled = true;
            Step("method page " + std::to_string(page) + ": clicked " + Utf8(kPageCancel) +
                 ": the zero trim is cancelled at its page (its abort methods run)");
        }
        else
            Step("method page " + std::to_string(page) + ": clicked " + Utf8(button));
        if (page >= kMostZeroTrimPages)
            Fail("the zero trim did not end after " + std::to_string(kMostZeroTrimPages - 1) + " pages");
    }
    Step("the zero trim has ended after " + std::to_string(page) + (page == 1 ? " page" : " pages") +
         (cancelled ? " (cancelled)" : "") +
         ": the view and the navigation are back");
}

void CUserSession::Close(const std::u16string& text)
{
    // Once closed, the frame window is empty: the step's picture shows the
    // control as it was when its button was clicked, its last state.
    const std::string lastState = m_snapshot.empty() ? std::string() : RenderWindowSnapshot(m_site.FrameWindow());
    if (!Click(text))
        Fail("the " + Quoted(text) + " button takes no click");
    if (!WaitFor([&] { return !m_site.IsOpen(m_invokeId); }))
        Fail("the " + Quoted(text) + " button did not close the control through the DTM and the frame within 60 s");
    m_control = nullptr;
    Step("clicked " + Quoted(text) + ": the DTM asked the frame to close the control, and the frame closed it",
         lastState.empty() ? nullptr : &lastState);
}

bool CUserSession::Stopping()
{
    if (!m_stopping && m_frame.interrupted && m_frame.interrupted())
        m_stopping = true;
    return m_stopping;
}

void CUserSession::CloseAfterInterrupt()
{
    if (m_control == nullptr || !m_site.IsOpen(m_invokeId))
        return;
    const bool online = m_kind == Kind::Online;
    // Online: Close once the control gives it back (a method that runs holds it).
    // Offline: Cancel, which discards nothing when nothing was typed or the
    // value was applied; with a typed value not applied it would ask the user.
    const std::u16string button = online ? u"Close" : u"Cancel";
    const bool unapplied = !online && Enabled(ButtonOf(m_control, u"Apply"));
    if (!unapplied && WaitFor([&] { return Enabled(ButtonOf(m_control, button)); }))
    {
        Close(button);
        return;
    }
    const std::string why = unapplied ? "the typed value was not applied, and its Cancel would ask the user first"
                                      : "its " + Quoted(button) + " button does not come back";
    m_console.Note("the frame closes the control itself: " + why);
    m_site.Close(m_invokeId, true);
    m_control = nullptr;
    Step("the frame closed the control (" + why + ")");
}

void CUserSession::Step(const std::string& what, const std::string* picture)
{
    ++m_steps;
    Kr70PumpUntilIdle();
    std::printf("\n== step %d: %s ==\n%s", m_steps, what.c_str(), Kr70DumpWindowTree(m_site.FrameWindow()).c_str());
    std::fflush(stdout);
    if (m_steps == m_frame.holdStepForTest)
    {
        m_console.Note("test hook KR70_TESTFRAME_TEST_HOLD_STEP: the session holds after step " +
                         std::to_string(m_steps) + " until the run is asked to end");
        WaitFor([&] { return Stopping(); }, 120);
    }
    if (m_snapshot.empty())
        return;
    const std::string path = WindowSnapshotPath(m_snapshot, m_steps);
    std::string error;
    if (picture != nullptr)
    {
        const std::string problem = ReplaceFile(path, std::span(reinterpret_cast<const unsigned char*>(picture->data()),
                                                                picture->size()));
        if (!problem.empty())
            Fail("the snapshot " + path + " cannot be written: " + problem);
        m_console.Note("snapshot " + path + " (the control's last state, as the step's button was clicked)");
        return;
    }
    if (!WriteWindowSnapshot(m_site.FrameWindow(), path, &error))
        Fail("the snapshot " + path + " cannot be written: " + error);
    m_console.Note("snapshot " + path);
}

bool CUserSession::WaitFor(const std::function<bool()>& done, unsigned seconds)
{
    CRunDeadline deadline{std::chrono::seconds(seconds)}; // a stopped run goes on
    for (;;)
    {
        Kr70PumpUntilIdle();
        // The DTM's requests to close a control, carried out after the call.
        for (const std::u16string& invokeId : m_frameObject.TakeCloseRequests())
            m_site.Close(invokeId, false, true);
        if (done())
            return true;
        if (deadline.Expired())
            return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
    }
}

bool CUserSession::Click(const std::u16string& text)
{
    HWND button = ButtonOf(m_control, text);
    const bool clicked = button != nullptr && Kr70Click(button) != FALSE;
    Kr70PumpUntilIdle();
    return clicked;
}

std::u16string CUserSession::DtmText(const char16_t* key)
{
    _com_ptr_t<IDTMBaseServices> services(m_dtm);
    BSTR text = nullptr;
    if (!services || FAILED(services->_GetText(_bstr_t(key), &text)))
    {
        SysFreeString(text);
        return {};
    }
    std::u16string result = text != nullptr ? std::u16string(text, SysStringLen(text)) : std::u16string();
    SysFreeString(text);
    return result;
}

void CUserSession::Fail(const std::string& what)
{
    // What the user saw when the step failed.
    if (HWND frame = m_site.FrameWindow())
    {
        Kr70PumpUntilIdle();
        std::printf("\n== the frame window when the step failed ==\n%s", Kr70DumpWindowTree(frame).c_str());
        std::fflush(stdout);
    }
    throw CStepFailure(what);
}

} // namespace testframe
