/*
 * Runs the user pages of a device method: an entry point builds a page on its stack, RunPage
 * publishes and sends it, and the result is read from the page afterwards. Two threads meet here,
 * the method's thread that waits and the thread that delivers the answer. They share the current
 * page pointer, guarded by the lock, and three events that wake the waiting side. A cancel leaves
 * RunPage as an exception, so the lines behind it in an entry point run only for a page that was
 * not cancelled.
 */
#include "DeviceModel/Methods/BuiltInLibraryBase.h"

#include "DeviceModel/Methods/BuiltInExceptions.h"
#include "DeviceModel/Methods/BuiltInInputPages.h"
#include "DeviceModel/Methods/BuiltInMessagePages.h"
#include "DeviceModel/Methods/HARTMethodEnvironment.h"
#include "DeviceModel/Parameters/ICommonServices.h"
#include "DeviceModel/Parameters/VirtualMemory.h"
#include "Dtm/Frame/IControlNotification.h"
#include "Framework/DeviceModelLogger.h"
#include "Contracts/ControlNotifications.h"

// All events start unsignalled. The response event resets itself when a wait takes it, so a page
// that waits repeatedly does not see one answer twice; the two cancel events stay set and end
// later waits too.
CBuiltInLibraryBase::CBuiltInLibraryBase(const _bstr_t& title, CHARTMethodEnvironment* environment)
    : m_title(title), m_pEnvironment(environment), m_responseEvent(CreateEventW(nullptr, FALSE, FALSE, nullptr)),
      m_abortEvent(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
      m_answerAbortEvent(CreateEventW(nullptr, TRUE, FALSE, nullptr))
{
    InitializeCriticalSection(&m_lock);
}

// No page may be running and no answer may be on its way, because both use the handles and the
// lock released here.
CBuiltInLibraryBase::~CBuiltInLibraryBase()
{
    CloseHandle(m_responseEvent);
    CloseHandle(m_abortEvent);
    CloseHandle(m_answerAbortEvent);
    DeleteCriticalSection(&m_lock);
}

void CBuiltInLibraryBase::acknowledge(const _bstr_t& message, const VariableIds& variableIds)
{
    // The page lives on this stack frame. That works because RunPage withdraws the shared pointer
    // before it returns or throws.
    CBuiltInAcknowledge page(m_title, m_pEnvironment, m_pLocalVariables, message, variableIds);
    RunPage(page);
}

void CBuiltInLibraryBase::put_message(const _bstr_t& message, const VariableIds& variableIds)
{
    CBuiltInPutMessage page(m_title, m_pEnvironment, m_pLocalVariables, message, variableIds);
    RunPage(page);
}

void CBuiltInLibraryBase::delay(ULONG seconds, const _bstr_t& message, const VariableIds& variableIds)
{
    CBuiltInDelay page(m_pEnvironment, m_title, m_pLocalVariables, seconds, message, variableIds);
    // Must precede RunPage, since the page sends its refreshes and waits for its ticks through the
    // library while it runs.
    page.SetLibrary(this);
    RunPage(page);
}

void CBuiltInLibraryBase::display_dynamics(const _bstr_t& message, const VariableIds& variableIds)
{
    CBuiltInDisplayDynamics page(m_pEnvironment, m_title, m_pLocalVariables, message, variableIds);
    page.SetLibrary(this);
    RunPage(page);
}

ULONG CBuiltInLibraryBase::select_from_list(const _bstr_t& message, const VariableIds& variableIds,
                                            const _bstr_t& list)
{
    CBuiltInSelectFromList page(m_title, m_pEnvironment, m_pLocalVariables, message, variableIds, list);
    RunPage(page);
    return page.GetSelection();
}

LONG CBuiltInLibraryBase::get_dev_var_value(const _bstr_t& message, const VariableIds& variableIds,
                                            ULONG parameterId)
{
    if (m_pParameterMemory == nullptr)
        throw std::runtime_error("Parameter is unknown");
    IPrimitiveParameter* parameter = m_pParameterMemory->GetPrimitiveParameter(parameterId);
    CBuiltInGetDevVarValue page(m_title, message, m_pEnvironment, m_pLocalVariables, variableIds, parameter);
    RunPage(page);
    return page.GetStatus();
}

LONG CBuiltInLibraryBase::get_local_var_value(const _bstr_t& message, const VariableIds& variableIds,
                                              const _bstr_t& name)
{
    CBuiltInGetLocalVarValue page(m_pLocalVariables, m_title, m_pEnvironment, message, variableIds, name);
    RunPage(page);
    return page.GetStatus();
}

bool CBuiltInLibraryBase::get_dictionary_string(const _bstr_t& key, _bstr_t& text, LONG maxLength)
{
    CBuiltInGetDictionaryString builtIn(key);
    _bstr_t value = builtIn.GetString();
    // A negative limit counts as 0; otherwise the cast below would turn -1 into a huge number and
    // nothing would be cut. With a limit of 3, "Hello" becomes "Hel".
    if (maxLength < 0)
        maxLength = 0;
    if (value.length() > static_cast<UINT>(maxLength))
    {
        std::u16string cut(static_cast<const WCHAR*>(value), static_cast<std::size_t>(maxLength));
        value = _bstr_t(cut.c_str());
    }
    text = value;
    // Cutting does not affect the result: a known key gives true even if its text was cut to
    // nothing.
    return builtIn.IsDefined();
}

void CBuiltInLibraryBase::RunPage(CBuiltInUIBase& page)
{
    SetCurrentPage(&page);
    bool cancelled = false;
    try
    {
        _bstr_t pageXml;
        {
            // An answer may already replace the document.
            Threading::CAutoLock lock(&m_lock);
            pageXml = page.GetPageXml();
        }
        // Sent from a copy and outside the lock, so an answer arriving during the notification is
        // not held up.
        SendPage(pageXml);
        if (page.WaitsForResponse())
        {
            switch (WaitForAnswer(INFINITE))
            {
            case WaitResult::Answered:
            {
                LONG code = CBuiltInUIBase::AnswerOther;
                {
                    // The page takes no further answer: Finish reads this one.
                    Threading::CAutoLock lock(&m_lock);
                    code = page.GetAnswerCode();
                    m_pCurrentPage = nullptr;
                }
                if (code == CBuiltInUIBase::AnswerCancel)
                    cancelled = true;
                else
                    page.Finish();
                break;
            }
            case WaitResult::Aborted:
                cancelled = true;
                break;
            default:
                // A wait that failed is no answer: the page counts as cancelled,
                // so that a confirmation is never taken as given.
                cancelled = true;
                break;
            }
        }
        else
        {
            // Here the page stays current during Finish, so an answer can still reach it while it
            // counts down or refreshes. The code is read only afterwards, so that a Cancel given
            // in that time takes effect.
            page.Finish();
            Threading::CAutoLock lock(&m_lock);
            cancelled = page.GetAnswerCode() == CBuiltInUIBase::AnswerCancel;
        }
    }
    catch (...)
    {
        // The page is about to be destroyed by the unwinding, so the pointer has to go before the
        // exception leaves.
        ClearCurrentPage();
        throw;
    }
    ClearCurrentPage();
    if (cancelled)
        throw cancel_exception();
}

void CBuiltInLibraryBase::SetResponse(const _bstr_t& answer)
{
    Threading::CAutoLock lock(&m_lock);
    if (m_pCurrentPage == nullptr)
        return;
    // The answer is stored before the event is set, so the woken thread finds it complete. Holding
    // the lock across the check and the call keeps the page from being withdrawn in between.
    m_pCurrentPage->SetResponse(answer);
    SetEvent(m_responseEvent);
}

void CBuiltInLibraryBase::SetCurrentPage(CBuiltInUIBase* page)
{
    Threading::CAutoLock lock(&m_lock);
    m_pCurrentPage = page;
}

void CBuiltInLibraryBase::ClearCurrentPage()
{
    Threading::CAutoLock lock(&m_lock);
    m_pCurrentPage = nullptr;
    // Removes a signal nobody waited for, such as a second answer; left set, it would count as the
    // answer to the next page. SetResponse signals under the same lock, so none can slip in after
    // the reset.
    ResetEvent(m_responseEvent);
}

void CBuiltInLibraryBase::Abort()
{
    SetEvent(m_abortEvent);
}

void CBuiltInLibraryBase::AbortAnswerWaits()
{
    SetEvent(m_answerAbortEvent);
}

// Belongs between runs: while either event is set, the next page that waits for an answer without
// one pending throws cancel_exception.
void CBuiltInLibraryBase::ResetAbort()
{
    ResetEvent(m_abortEvent);
    ResetEvent(m_answerAbortEvent);
}

bool CBuiltInLibraryBase::IsAborted()
{
    // A zero timeout only polls, and a manual-reset event stays set when it is tested.
    return WaitForSingleObject(m_abortEvent, 0) == WAIT_OBJECT_0;
}

bool CBuiltInLibraryBase::IsCancelled()
{
    return IsAborted() || WaitForSingleObject(m_answerAbortEvent, 0) == WAIT_OBJECT_0;
}

void CBuiltInLibraryBase::SendPage(const _bstr_t& pageXml)
{
    IControlNotification* ui = m_pEnvironment != nullptr ? m_pEnvironment->GetUIManager() : nullptr;
    // Without a UI manager nothing is sent and no error is raised; a page that waits then stays
    // until an answer or a cancel comes.
    if (ui == nullptr)
        return;
    if (m_callerProgId.length() != 0)
        ui->Notify(m_callerProgId, NotifyMethodPage, pageXml);
    else
        ui->NotifyAll(NotifyMethodPage, pageXml);
}

CBuiltInLibraryBase::WaitResult CBuiltInLibraryBase::WaitForAnswer(DWORD milliseconds, CancelScope scope)
{
    // The order matters twice. If several events are set, the lowest index is reported, so an
    // answer wins over a cancel. OwnCancel passes a count of 2, which leaves out the inherited
    // cancel because it stands last.
    const HANDLE events[3] = {m_responseEvent, m_abortEvent, m_answerAbortEvent};
    const DWORD count = scope == CancelScope::AnyCancel ? 3 : 2;
    switch (WaitForMultipleObjects(count, events, FALSE, milliseconds))
    {
    case WAIT_OBJECT_0:
        return WaitResult::Answered;
    case WAIT_OBJECT_0 + 1:
    case WAIT_OBJECT_0 + 2:
        return WaitResult::Aborted;
    case WAIT_TIMEOUT:
        return WaitResult::TimedOut;
    default:
        return WaitResult::Failed;
    }
}
