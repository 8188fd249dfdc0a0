/*
 * Opens COM controls inside one frame window and keeps them in a table by invoke id until they are
 * closed. Open stores each control with the reference that CoCreateInstance gave, and Close
 * removes the entry and gives that reference back. One mutex guards the table and the two
 * counters; it is held just around them and not across calls into a control. Close signals
 * m_changed whenever it found an entry, and WaitClosed sleeps on that signal.
 */
#include "ControlSite.h"

#include "Platform/AtlCtl.h"
#include "Platform/ObjBase.h"
#include "Platform/OleAuto.h"

#include <string>
#include <vector>

namespace testframe
{
namespace
{
constexpr char16_t kFrameWindowClass[] = u"Kr70TestFrameWindow";

ATOM RegisterFrameWindowClass()
{
    // The static runs the registration once per process, however many sites create a frame window;
    // registering the same class name again would fail.
    static const ATOM atom = [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = &DefWindowProcW;
        wc.lpszClassName = kFrameWindowClass;
        return RegisterClassExW(&wc);
    }();
    return atom;
}

std::u16string Text(BSTR text)
{
    // SysStringLen reads the length stored with the BSTR, so embedded zeros survive.
    return text != nullptr ? std::u16string(text, SysStringLen(text)) : std::u16string();
}
} // namespace

std::u16string FunctionCallOf(long functionId)
{
    // The number's text is plain ASCII, so widening it char by char loses nothing: 12 becomes
    // func:functionId='12'.
    const std::string id = std::to_string(functionId);
    return u"<FDT xmlns='x-schema:DTMFunctionCallSchema.xml' xmlns:func='x-schema:DTMFunctionsSchema.xml' "
           u"xmlns:ops='x-schema:FDTOperationPhaseSchema.xml'><FDTFunctionCall func:functionId='" +
           std::u16string(id.begin(), id.end()) + u"' ops:operationPhase='engineering'/></FDT>";
}

CControlSite::~CControlSite()
{
    DestroyFrameWindow();
}

void CControlSite::DestroyFrameWindow()
{
    // The controls go first, because destroying the frame window would take their child windows
    // with it before PrepareToRelease was asked. The handle is then cleared, so a second call,
    // such as the destructor's, finds nothing to do.
    CloseAll();
    if (m_frameWindow != nullptr)
        DestroyWindow(m_frameWindow);
    m_frameWindow = nullptr;
}

bool CControlSite::CreateFrameWindow(const RECT& controlRect, const char16_t* title)
{
    // Open passes this rectangle to each control's window. Its right and bottom edges serve as the
    // frame's width and height: {10, 10, 810, 610} gives a frame of 810 by 610, margin included.
    m_controlRect = controlRect;
    RegisterFrameWindowClass();
    // A frame without borders or caption: its client area is the control's rectangle, no larger.
    m_frameWindow = CreateWindowExW(0, kFrameWindowClass, title, WS_OVERLAPPED | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0,
                                    controlRect.right, controlRect.bottom, nullptr, nullptr, nullptr, nullptr);
    return m_frameWindow != nullptr;
}

namespace
{
// The class of the control the DTM names for the function call.
HRESULT ControlClass(IUnknown* dtm, const _bstr_t& call, CLSID& classId)
{
    IDtmActiveXInformationPtr information(dtm);
    if (information == nullptr)
        return E_NOINTERFACE;
    BSTR text = nullptr;
    HRESULT hr = information->GetActiveXGuid(call, &text);
    // The DTM answers the class id with or without braces.
    std::u16string guid = Text(text);
    // CLSIDFromString reads a GUID only in its braced form, so a bare one gets its braces here.
    if (!guid.empty() && guid.front() != u'{')
        guid = u"{" + guid + u"}";
    SysFreeString(text);
    if (SUCCEEDED(hr))
        hr = CLSIDFromString(guid.c_str(), &classId);
    return hr;
}
} // namespace

CControlSite::Opened CControlSite::Open(IUnknown* dtm, const std::u16string& invokeId,
                                        const std::u16string& functionCall, InitOrder order, const CLSID* clsid)
{
    Opened opened;
    const _bstr_t call(functionCall.c_str());
    CLSID classId{};
    // A class id from the caller skips the question to the DTM and counts as S_OK. On the early
    // returns below, initHResult keeps its E_FAIL because Init has not been called.
    opened.created = clsid != nullptr ? (classId = *clsid, S_OK) : ControlClass(dtm, call, classId);
    if (FAILED(opened.created))
        return opened;
    IUnknown* control = nullptr;
    opened.created =
        CoCreateInstance(classId, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, reinterpret_cast<void**>(&control));
    if (FAILED(opened.created))
        return opened;
    IDtmActiveXControlPtr activeX(control);
    _com_ptr_t<IKr70ControlWindow> windowEntry(control);
    // The control is not in the table yet, so Close could not release it; the reference from
    // CoCreateInstance has to be given back here.
    if (activeX == nullptr || windowEntry == nullptr)
    {
        control->Release();
        opened.created = E_NOINTERFACE;
        return opened;
    }
    {
        // The entry is made before Init and the window, so that IsOpen and Control already find
        // the control while those calls run.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_controls[invokeId] = Entry{control, nullptr};
    }
    const _bstr_t id(invokeId.c_str());
    auto init = [&] { opened.initHResult = activeX->Init(id, call, dtm, &opened.initialized); };
    // The lock is taken only after CreateControlWindow has returned, since a control that led back
    // into the site meanwhile would block on the non-recursive mutex. A failure goes into
    // `created`, but the entry stays, so the control still has to be closed.
    auto createWindow = [&] {
        HWND window = nullptr;
        const HRESULT hr = windowEntry->CreateControlWindow(m_frameWindow, &m_controlRect, &window);
        if (FAILED(hr))
            opened.created = hr;
        opened.window = window;
        std::lock_guard<std::mutex> lock(m_mutex);
        m_controls[invokeId].window = window;
    };
    if (order == InitOrder::InitFirst)
    {
        init();
        createWindow();
    }
    else
    {
        createWindow();
        init();
    }
    return opened;
}

VARIANT_BOOL CControlSite::Close(const std::u16string& invokeId, bool force, bool onRequest)
{
    Entry entry;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_controls.find(invokeId);
        if (it == m_controls.end())
            return VARIANT_FALSE;
        entry = it->second;
    }
    VARIANT_BOOL agreed = VARIANT_FALSE;
    if (IDtmActiveXControlPtr activeX(entry.control); activeX != nullptr)
        activeX->PrepareToRelease(&agreed);
    // A refusal without force leaves entry, window and reference as they are. The signal wakes
    // WaitClosed, which finds the control still in the table and goes on waiting.
    if (agreed != VARIANT_TRUE && !force)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (onRequest)
            ++m_refusedOnRequest;
        m_changed.notify_all();
        return agreed;
    }
    if (entry.window != nullptr && IsWindow(entry.window))
        DestroyWindow(entry.window);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_controls.erase(invokeId);
        if (onRequest)
            ++m_closedOnRequest;
        m_changed.notify_all();
    }
    // Released after the entry is gone, so that Control no longer hands out this pointer. The
    // result is the control's own answer: a forced close of a refusing control returns
    // VARIANT_FALSE although it is closed.
    entry.control->Release();
    return agreed;
}

void CControlSite::CloseAll()
{
    // The ids are copied first, because Close takes the same mutex and erases from the map this
    // loop reads.
    std::vector<std::u16string> open;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const auto& entry : m_controls)
            open.push_back(entry.first);
    }
    for (const std::u16string& invokeId : open)
        Close(invokeId, true);
}

bool CControlSite::IsOpen(const std::u16string& invokeId) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_controls.count(invokeId) != 0;
}

bool CControlSite::WaitClosed(const std::u16string& invokeId, std::chrono::milliseconds timeout) const
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // wait_for gives up the mutex while it sleeps, which lets Close erase the entry. An id that
    // was never opened counts as closed at once.
    return m_changed.wait_for(lock, timeout, [&] { return m_controls.count(invokeId) == 0; });
}

int CControlSite::ClosedOnRequest() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_closedOnRequest;
}

int CControlSite::RefusedOnRequest() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_refusedOnRequest;
}

HWND CControlSite::ControlWindow(const std::u16string& invokeId) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_controls.find(invokeId);
    return it != m_controls.end() ? it->second.window : nullptr;
}

IUnknown* CControlSite::Control(const std::u16string& invokeId) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_controls.find(invokeId);
    return it != m_controls.end() ? it->second.control : nullptr;
}

} // namespace testframe
