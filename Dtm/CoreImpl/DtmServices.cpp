/*
 * Passes what the core's parts ask for on to the adapter, looking it up at each call and keeping
 * nothing but the adapter's reference. Notifications and the data set's lock go through Controls
 * and Persistence, so they fail in the same way when the frame relation is gone. Failures are
 * handled in three ways: Contained logs them and answers false, LogCaptured logs one that a caller
 * caught earlier, and CoreParts::Silently drops them.
 */
#include "Dtm/CoreImpl/DtmServices.h"

#include "Contracts/UiKinds.h"
#include "Dtm/Adapter/DTMBase.h"
#include "Dtm/Core/PersistenceManager.h"
#include "Dtm/UIManager/UIManager.h"
#include "Framework/BaseException.h"
#include "Framework/CatchChain.h"
#include "Framework/Logger.h"

namespace
{
constexpr LONG kLevelError = 1;
} // namespace

IDTMNotification& CDtmServices::Frame()
{
    return m_adapter.Notification();
}

IContainerServices& CDtmServices::Container()
{
    return m_adapter.Container();
}

IDTMStatus& CDtmServices::Status()
{
    return m_adapter.Status();
}

CUIManager& CDtmServices::Controls()
{
    return *m_adapter.GetUIManager();
}

void CDtmServices::NotifyAll(LONG id, const _bstr_t& text)
{
    Controls().NotifyAll(id, text);
}

void CDtmServices::Notify(_bstr_t progId, LONG id, const _bstr_t& text)
{
    Controls().Notify(progId, id, text);
}

bool CDtmServices::LockDataSet()
{
    return Persistence().LockDataSet();
}

bool CDtmServices::UnlockDataSet()
{
    return Persistence().UnlockDataSet();
}

CPersistenceManager& CDtmServices::Persistence()
{
    return *m_adapter.GetPersistenceManager();
}

CDTMStateMachine& CDtmServices::StateMachine()
{
    return *m_adapter.GetStateMachine();
}

CFunctionManagerImpl& CDtmServices::Functions()
{
    return *m_adapter.GetFunctionManager();
}

CUserInfo* CDtmServices::UserInfo()
{
    return m_adapter.GetUserInfo();
}

void CDtmServices::RequireFrameRelation(const WCHAR* method)
{
    // Checked before any work starts, and thrown with the caller's method as position, so the log
    // names the operation and not this helper.
    if (!m_adapter.HasDelegate())
        throw CBaseException(KR70_POSITION(method), ErrorClassNotInitialized, _bstr_t(u""));
}

const Threading::ThreadContextPtr& CDtmServices::Texts() const
{
    return m_adapter.Texts();
}

void CDtmServices::DataSetCommitted()
{
    m_adapter.Status().SetDataSetState(DataSetState_validModified);
    CPersistenceManager& persistence = Persistence();
    // The dirty mark has to be set before the save is requested, since the request depends on it.
    persistence.SetDirty();
    persistence.RequestSaveIfDirty();
}

_bstr_t CDtmServices::LogSource() noexcept
{
    return m_adapter.LogSource();
}

void CDtmServices::Trace(const _bstr_t& position) noexcept
{
    m_adapter.Trace(position);
}

bool CDtmServices::Contained(const WCHAR* method, const std::function<void()>& work)
{
    try
    {
        work();
        // Reached only when the work ran to its end; after a logged failure control falls through
        // to the false below.
        return true;
    }
    KR70_CATCH_LOG(LogSource(), method)
    return false;
}

void CDtmServices::LogCaptured(const _bstr_t& position, const CBaseException& failure)
{
    // Both positions are passed on: the operation that caught the failure and the place the
    // failure itself names.
    GetLogger()->Log(kLevelError, position, failure.GetPosition(), failure.GetMessage(), failure.GetDescription());
}

// For work whose failure must not change the caller's course: CDeviceCheckRequest::Run wraps its
// steps in it and still ends as Done.
void CoreParts::Silently(const std::function<void()>& work)
{
    try
    {
        work();
    }
    catch (...)
    {
    }
}

bool CoreParts::IsOnlineKind(LONG uiKind)
{
    return uiKind == kUiKindNone || uiKind == kUiKindOnline;
}

// An empty text still gives an allocated BSTR, where copy() on a _bstr_t without text would give
// null. The caller must pass a valid pointer and owns the result; what `out` held before is
// overwritten, not freed.
void CoreParts::CopyOut(const _bstr_t& text, BSTR* out)
{
    *out = text.length() == 0 ? SysAllocString(u"") : text.copy();
}
