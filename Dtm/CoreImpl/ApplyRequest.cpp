#include "Dtm/CoreImpl/Request.h"

#include "Contracts/ControlNotifications.h"
#include "Contracts/UiKinds.h"
#include "Dtm/Frame/IDataSetLock.h"
#include "Dtm/Frame/ILogSource.h"
#include "Dtm/Frame/IControlNotification.h"
#include "Framework/BaseException.h"
#include "Framework/Logger.h"

#include <algorithm>

RequestEnd CApplyRequest::Run()
{
    const bool values = std::any_of(m_batches.begin(), m_batches.end(), [](const CEditSession::Batch& batch) {
        return batch != nullptr && !batch->empty();
    });
    if (values && !m_locked)
        m_locked = m_context.dataSet.LockDataSet();
    if (values && !m_locked)
    {
        // A commit nobody could save: the values stay the user's, unapplied;
        // the offline control is told so.
        m_context.edits.GiveBack(m_batches);
        GetLogger()->Log(1, m_context.log.LogSource(),
                         KR70_POSITION(u"CApplyRequest::Run - the data set's lock was refused, nothing committed"),
                         _bstr_t(u""), _bstr_t(u""));
        m_context.controls.Notify(_bstr_t(kOfflineControlProgId), NotifyOfflineEditStateChanged, _bstr_t(u""));
        return RequestEnd::Done;
    }
    // Committed under the lock: the commit's save request reaches the frame.
    m_context.edits.Commit(m_batches);
    return RequestEnd::Done;
}

void CApplyRequest::Ended(RequestEnd end)
{
    // Values that were not committed are the user's again, unapplied.
    if (end == RequestEnd::Dropped || end == RequestEnd::Cancelled)
        m_context.edits.GiveBack(m_batches);
    // The last unlock asks the frame to save what is still unsaved.
    if (m_locked)
        m_context.dataSet.UnlockDataSet();
}
