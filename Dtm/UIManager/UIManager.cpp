#include "Dtm/UIManager/UIManager.h"

#include "Common/StringUtilities.h"
#include "Dtm/Frame/IContainerServices.h"
#include "Dtm/Functions/IFunction.h"
#include "Framework/BaseException.h"
#include "Framework/CatchChain.h"
#include "Framework/GIT.h"
#include "Framework/IDTMNotification.h"
#include "Framework/Logger.h"
#include "Framework/NamespaceManager.h"
#include "Framework/Threading/AutoLock.h"
#include "Framework/Threading/MessagePump.h"
#include "Framework/XMLLoaderImpl.h"
#include "Framework/XMLUtilities.h"
#include "Platform/Fdt.h"
#include "Contracts/FrameworkInterfaces.h"
#include "Platform/OleAuto.h"

#include <algorithm>
#include <utility>
#include <vector>

using Threading::CAutoLock;

namespace
{

// The function-call document that asks the frame to open the control of a
// function. The ops prefix is bound to "xschema:" (no hyphen) as the frame has
// always received it.
constexpr const WCHAR* kFunctionCallTemplate =
    u"<?xml version='1.0'?><FDT xmlns='x-schema:DTMFunctionCallSchema.xml' "
    u"xmlns:func='x-schema:DTMFunctionsSchema.xml' xmlns:appId='x-schema:FDTApplicationIdSchema.xml' "
    u"xmlns:ops='xschema:FDTOperationPhaseSchema.xml' ><FDTFunctionCall func:functionId='0' /></FDT>";

// The waits of FlushNotifications and CloseAll end after this many
// milliseconds at the latest.
constexpr DWORD kWaitLimit = 100;

// A ProgID matches only character for character; two null texts are equal, a
// null and a non-null (even empty) text are not.
bool IsSameProgId(const _bstr_t& a, const _bstr_t& b)
{
    if (!a || !b)
        return !a && !b;
    return a == b;
}

// A copy of the text that shares nothing with the caller's.
_bstr_t DeepCopy(const _bstr_t& text)
{
    return !text ? _bstr_t() : _bstr_t(text.copy(), false);
}

// The control's IUpdateUI through its IDtmActiveXControl cookie, or null.
IUpdateUIPtr UpdateOfControl(DWORD cookie)
{
    IDtmActiveXControl* pControl = nullptr;
    CGIT::GetInstance().GetInterface(&pControl, cookie);
    if (pControl == nullptr)
        return nullptr;
    IDtmActiveXControlPtr control;
    control.Attach(pControl);
    IUpdateUI* pUpdate = nullptr;
    if (FAILED(control->QueryInterface(uuidof<IUpdateUI>(), reinterpret_cast<void**>(&pUpdate))) ||
        pUpdate == nullptr)
        return nullptr;
    IUpdateUIPtr update;
    update.Attach(pUpdate);
    return update;
}

} // namespace

// ---- _RegisteredUserControl ----------------------------------------------------------------------

void _RegisteredUserControl::Initialize(const _bstr_t& progId, const _bstr_t& invokeId, IUnknownPtr control)
{
    try
    {
        m_progId = DeepCopy(progId);
        m_invokeId = DeepCopy(invokeId);
        if (control != nullptr)
            m_cookie = CGIT::GetInstance().RegisterInterface(control, uuidof<IDtmActiveXControl>());
    }
    KR70_CATCH_RETHROW(u"_RegisteredUserControl::Initialize")
    if (control == nullptr)
        return;
    IUpdateUI* pUpdate = nullptr;
    if (FAILED(control->QueryInterface(uuidof<IUpdateUI>(), reinterpret_cast<void**>(&pUpdate))) || pUpdate == nullptr)
        return;
    IUpdateUIPtr update;
    update.Attach(pUpdate);
    try
    {
        m_updateCookie = CGIT::GetInstance().RegisterInterface(update, uuidof<IUpdateUI>());
    }
    catch (...)
    {
        m_updateCookie = 0; // the notifications ask the control for it each time
    }
}

// ---- _Notification -------------------------------------------------------------------------------

_Notification::_Notification(DWORD cookie, DWORD updateCookie, _bstr_t text, LONG id)
    : m_cookie(cookie), m_updateCookie(updateCookie), m_id(id), m_text(std::move(text))
{
}

void _Notification::Execute()
{
    IUpdateUIPtr update;
    if (m_updateCookie != 0)
    {
        IUpdateUI* pUpdate = nullptr;
        CGIT::GetInstance().GetInterface(&pUpdate, m_updateCookie);
        if (pUpdate == nullptr)
            return;
        update.Attach(pUpdate);
    }
    else
    {
        update = UpdateOfControl(m_cookie);
        if (update == nullptr)
            return;
    }
    _variant_t text;
    text.vt = VT_BSTR;
    text.bstrVal = m_text.copy();
    update->OnUpdateUI(m_id, text); // the control's answer is not used
}

// ---- _CloseActiveXRequestFunctionObject ----------------------------------------------------------

_CloseActiveXRequestFunctionObject::_CloseActiveXRequestFunctionObject(const _bstr_t& invokeId,
                                                                       IContainerServices* containerServices,
                                                                       CUIManager* owner)
    : m_invokeId(DeepCopy(invokeId)), m_pContainerServices(containerServices), m_pOwner(owner)
{
}

void _CloseActiveXRequestFunctionObject::Execute()
{
    if (m_pContainerServices == nullptr)
        return;
    // The control disabled its close commands when it asked; the frame's
    // refusal (logged by the container services) is its only way to learn
    // that it stays open.
    if (!m_pContainerServices->CloseActiveXRequest(m_invokeId, false))
        m_pOwner->NotifyCloseRefused(m_invokeId);
}

// ---- PredicateRemoveNotification -----------------------------------------------------------------

bool PredicateRemoveNotification::operator()(_Notification* pItem)
{
    return m_cookie == 0 || (pItem != nullptr && pItem->GetCookie() == m_cookie);
}

// ---- PredicateSameValueChange --------------------------------------------------------------------

bool PredicateSameValueChange::operator()(_Notification* pItem)
{
    return pItem != nullptr && pItem->GetCookie() == m_cookie && pItem->GetId() == NotifyParameterChanged &&
           pItem->GetText() == m_parameter;
}

// ---- CUIManager ----------------------------------------------------------------------------------

CUIManager::CUIManager() : m_workerQueue(true, 1)
{
    InitializeCriticalSection(&m_lock);
    m_hNoOpenControls = CreateEventW(nullptr, TRUE, TRUE, nullptr);
}

CUIManager::~CUIManager()
{
    Terminate();
    m_pContainerServices = nullptr;
    m_pNotification = nullptr;
    CloseHandle(m_hNoOpenControls);
    DeleteCriticalSection(&m_lock);
}

void CUIManager::Terminate()
{
    m_open = false;
    {
        CAutoLock lock(&m_lock);
        m_bClosing = true;
    }
    WaitForCloseRequests();
    // Close normally ran already; otherwise nothing may be delivered any more
    // and the thread must end before the records it uses go.
    if (m_workerQueue.IsRunning())
    {
        PredicateRemoveNotification all(0);
        m_workerQueue.RemoveIf(all);
        m_workerQueue.Stop(true);
    }
    std::list<_RegisteredUserControl*> controls;
    {
        CAutoLock lock(&m_lock);
        controls.swap(m_controls);
    }
    for (_RegisteredUserControl* pControl : controls)
    {
        try
        {
            CGIT::GetInstance().RevokeInterface(pControl->m_cookie);
            CGIT::GetInstance().RevokeInterface(pControl->m_updateCookie);
        }
        KR70_CATCH_LOG(_bstr_t(u""), u"CUIManager::Terminate")
        delete pControl;
    }
}

void CUIManager::Wire(IContainerServices& containerServices, IDTMNotification& notification) noexcept
{
    m_pContainerServices = &containerServices;
    m_pNotification = &notification;
}

void CUIManager::Open() noexcept { m_open = true; }

void CUIManager::Initialize(IContainerServices* containerServices, IDTMNotification* notification)
{
    m_pContainerServices = containerServices;
    m_pNotification = notification;
    Open();
}

IContainerServices* CUIManager::FrameRequests() const noexcept
{
    return m_open ? m_pContainerServices : nullptr;
}

void CUIManager::RegisterControl(const _bstr_t& progId, const _bstr_t& invokeId, IUnknownPtr control)
{
    // Notifications go to registered controls only: the thread that delivers
    // them starts with the first one (never again once closing).
    if (!m_bClosing)
        m_workerQueue.Start(this, &CUIManager::ExecuteNotification);
    auto* pControl = new _RegisteredUserControl();
    try
    {
        pControl->Initialize(progId, invokeId, control);
    }
    catch (...)
    {
        delete pControl;
        throw;
    }
    {
        CAutoLock lock(&m_lock);
        m_controls.push_back(pControl);
    }
    CountControl(+1);
    if (m_pNotification != nullptr)
        m_pNotification->SignalFunctionChanged();
}

bool CUIManager::UnregisterControl(const _bstr_t& invokeId)
{
    _RegisteredUserControl* pControl = nullptr;
    {
        CAutoLock lock(&m_lock);
        for (auto it = m_controls.begin(); it != m_controls.end(); ++it)
        {
            if (CStringUtilities::IsEqual((*it)->m_invokeId, invokeId, true))
            {
                pControl = *it;
                m_controls.erase(it);
                break;
            }
        }
        if (pControl == nullptr)
            return false;
    }
    // The flush serves this thread's messages while it waits for the
    // notification thread: a call served there may need the manager's lock
    // on another thread (a state change notifying every control), so the
    // lock is not held across it. The control is out of the list already, so
    // nothing new is queued for it.
    FlushNotifications(pControl->m_cookie);
    if (m_pNotification != nullptr && !m_bClosing)
        m_pNotification->SignalFunctionChanged();
    DestroyControl(pControl);
    return true;
}

bool CUIManager::IsControlRegistered(const _bstr_t& progId)
{
    return FindControl(progId) != nullptr;
}

_RegisteredUserControl* CUIManager::FindControl(const _bstr_t& progId)
{
    CAutoLock lock(&m_lock);
    for (_RegisteredUserControl* pControl : m_controls)
        if (IsSameProgId(pControl->m_progId, progId))
            return pControl;
    return nullptr;
}

bool CUIManager::HasOpenControls()
{
    CAutoLock lock(&m_lock);
    return m_openControls > 0;
}

void CUIManager::Notify(_bstr_t progId, LONG id, const _bstr_t& text)
{
    CAutoLock lock(&m_lock);
    if (m_bClosing)
        return;
    for (_RegisteredUserControl* pControl : m_controls)
    {
        if (IsSameProgId(pControl->m_progId, progId))
        {
            PostNotification(*pControl, id, text);
            return;
        }
    }
}

void CUIManager::NotifyAll(LONG id, const _bstr_t& text)
{
    CAutoLock lock(&m_lock);
    if (m_bClosing)
        return;
    for (_RegisteredUserControl* pControl : m_controls)
        PostNotification(*pControl, id, text);
}

void CUIManager::NotifyCloseRefused(const _bstr_t& invokeId)
{
    CAutoLock lock(&m_lock);
    if (m_bClosing)
        return;
    for (_RegisteredUserControl* pControl : m_controls)
    {
        if (CStringUtilities::IsEqual(pControl->m_invokeId, invokeId, true))
        {
            PostNotification(*pControl, NotifyCloseRequestRefused, _bstr_t(u""));
            return;
        }
    }
}

_bstr_t CUIManager::HeldText(const _bstr_t& text)
{
    if (!text || text.length() > kLongestSharedText)
        return DeepCopy(text);
    for (const _bstr_t& shared : m_sharedTexts)
        if (!!shared && shared.length() == text.length() && shared == text)
            return shared;
    _bstr_t& slot = m_sharedTexts[m_nextSharedText];
    m_nextSharedText = (m_nextSharedText + 1) % kSharedTexts;
    slot = DeepCopy(text);
    return slot;
}

void CUIManager::PostNotification(const _RegisteredUserControl& control, LONG id, const _bstr_t& text)
{
    CAutoLock lock(&m_lock);
    const DWORD cookie = control.m_cookie;
    auto* pItem = new _Notification(cookie, control.m_updateCookie, HeldText(text), id);
    bool queued = false;
    if (id == NotifyParameterChanged)
    {
        PredicateSameValueChange redundant(cookie, pItem->GetText());
        queued = m_workerQueue.EnqueueBackOrReplace(pItem, redundant);
    }
    else
    {
        queued = m_workerQueue.EnqueueBack(pItem);
    }
    if (!queued)
        delete pItem; // the notification thread does not run (yet or any more)
}

int CUIManager::GetQueuedNotificationCount()
{
    return m_workerQueue.GetCount();
}

void CUIManager::FlushNotifications(DWORD cookie)
{
    if (!m_workerQueue.IsRunning())
        return; // nothing was ever queued (no thread, no queue)
    m_workerQueue.Pause();
    m_workerQueue.WaitUntilPaused(kWaitLimit);
    bool anyRegistered = false;
    {
        CAutoLock lock(&m_lock);
        anyRegistered = !m_controls.empty();
    }
    PredicateRemoveNotification predicate(anyRegistered ? cookie : 0);
    m_workerQueue.RemoveIf(predicate);
    m_workerQueue.Resume();
}

void CUIManager::DestroyControl(_RegisteredUserControl* pControl)
{
    try
    {
        const _bstr_t invokeId = pControl != nullptr ? pControl->m_invokeId : _bstr_t();
        if (pControl != nullptr && pControl->m_cookie != 0)
        {
            CGIT::GetInstance().RevokeInterface(pControl->m_cookie);
            pControl->m_cookie = 0;
        }
        if (pControl != nullptr && pControl->m_updateCookie != 0)
        {
            CGIT::GetInstance().RevokeInterface(pControl->m_updateCookie);
            pControl->m_updateCookie = 0;
        }
        delete pControl;
        if (m_pNotification != nullptr)
            m_pNotification->SingalApplicationClosed(invokeId);
    }
    KR70_CATCH_LOG(_bstr_t(u""), u"CUIManager::DestroyControl")
    CountControl(-1);
    GetLogger()->Log(5, _bstr_t(u""), KR70_POSITION(u"CUIManager::DestroyControl"), _bstr_t(u"ActiveX is released"),
                     _bstr_t(u""));
}

void CUIManager::CloseAll()
{
    if (!HasOpenControls())
    {
        GetLogger()->Log(5, _bstr_t(u""), KR70_POSITION(u"CUIManager::CloseAll"),
                         _bstr_t(u"No ActiveX control is left open!"), _bstr_t(u""));
        return;
    }
    std::vector<_bstr_t> invokeIds;
    {
        CAutoLock lock(&m_lock);
        for (_RegisteredUserControl* pControl : m_controls)
            invokeIds.push_back(DeepCopy(pControl->m_invokeId));
    }
    if (IContainerServices* containerServices = FrameRequests())
        for (const _bstr_t& invokeId : invokeIds)
            containerServices->CloseActiveXRequest(invokeId, false);

    // The frame closes them as it serves its messages (or already did, in
    // the calls above); the last one closed sets the event.
    Threading::WaitWithMessagePump(1, &m_hNoOpenControls, FALSE, kWaitLimit);
}

void CUIManager::Close()
{
    {
        CAutoLock lock(&m_lock);
        if (m_bClosing)
            return;
        m_bClosing = true;
    }
    FlushNotifications(0);
    CloseAll();
    // A delivery still in flight may be a call into this thread's apartment
    // (a control living here): the wait serves this thread's messages so that
    // it can finish and the notification thread can end.
    m_workerQueue.Stop(true);
    WaitForCloseRequests();
}

bool CUIManager::CloseActiveXRequest(const _bstr_t& invokeId)
{
    IContainerServices* containerServices = FrameRequests();
    if (containerServices == nullptr)
        return false;
    auto* pRequest = new _CloseActiveXRequestFunctionObject(invokeId, containerServices, this);
    CAutoLock lock(&m_lock);
    // Handles of requests that have ended are let go; room for the new one
    // first, since a started thread's handle must be kept.
    for (auto it = m_closeRequests.begin(); it != m_closeRequests.end();)
    {
        if (WaitForSingleObject(*it, 0) == WAIT_OBJECT_0)
        {
            CloseHandle(*it);
            it = m_closeRequests.erase(it);
        }
        else
        {
            ++it;
        }
    }
    m_closeRequests.reserve(m_closeRequests.size() + 1);
    CInvokeDecoupler decoupler;
    HANDLE hThread = nullptr;
    if (!decoupler.Invoke(pRequest, &hThread))
    {
        delete pRequest; // no thread took it
        return false;
    }
    m_closeRequests.push_back(hThread);
    return true;
}

void CUIManager::WaitForCloseRequests()
{
    for (;;)
    {
        HANDLE hThread = nullptr;
        {
            CAutoLock lock(&m_lock);
            if (m_closeRequests.empty())
                return;
            hThread = m_closeRequests.front();
        }
        // Not under the lock: the thread's frame call may lead back here
        // (a control unregistering while the frame closes it).
        Threading::WaitWithMessagePump(1, &hThread, FALSE, INFINITE);
        CAutoLock lock(&m_lock);
        const auto found = std::find(m_closeRequests.begin(), m_closeRequests.end(), hThread);
        if (found != m_closeRequests.end())
        {
            m_closeRequests.erase(found);
            CloseHandle(hThread);
        }
    }
}

bool CUIManager::RequestFunctionCall(IFunction* pFunction)
{
    bool result = false;
    try
    {
        if (pFunction != nullptr)
            result = RequestFunctionCallById(pFunction->GetFunctionId());
    }
    KR70_CATCH_LOG(_bstr_t(u""), u"CUIManager::RequestFunctionCall")
    return result;
}

bool CUIManager::RequestFunctionCallById(LONG functionId)
{
    bool result = false;
    try
    {
        IXMLDOMDocument2Ptr document =
            GetXMLLoader()->LoadFromString(_bstr_t(kFunctionCallTemplate), false, GetNullNamespaceManager());
        CXMLUtilities::SetNodeValue(document, u"//@func:functionId", _variant_t(functionId));
        const _bstr_t functionCall = document->Getxml();
        if (IContainerServices* containerServices = FrameRequests())
            result = containerServices->OpenActiveXRequest(functionCall);
    }
    KR70_CATCH_LOG(_bstr_t(u""), u"CUIManager::RequestFunctionCall")
    return result;
}

void CUIManager::ExecuteNotification(_Notification* pItem)
{
    try
    {
        if (pItem != nullptr)
            pItem->Execute();
    }
    KR70_CATCH_LOG(_bstr_t(u""), u"CUIManager::ExecuteNotification")
}

void CUIManager::CountControl(LONG delta)
{
    CAutoLock lock(&m_lock);
    m_openControls += delta;
    if (m_openControls > 0)
        ResetEvent(m_hNoOpenControls);
    else
        SetEvent(m_hNoOpenControls);
}
