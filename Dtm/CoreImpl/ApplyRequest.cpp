#include "Dtm/CoreImpl/Request.h"

#include "Contracts/ControlNotifications.h"
#include "Contracts/UiKinds.h"
#include "Dtm/Core/PersistenceManager.h"
#include "Dtm/CoreImpl/DtmServices.h"
#include "Dtm/UIManager/UIManager.h"
#include "Framework/BaseException.h"
#include "Framework/Logger.h"

#include <algorithm>

RequestEnd CApplyRequest::Run(RequestContext& context)
{
    const bool values = std::any_of(m_batches.begin(), m_batches.end(), [](const CEditSession::Batch& batch) {
        return batch != nullptr && !batch->empty();
    });
    if (values && !m_locked)
        m_locked = context.dtm.Persistence().LockDataSet();
    if (values && !m_locked)
    {
        // A commit nobody could save: the values stay the user's, unapplied;
        // the offline control is told so.
        context.edits.GiveBack(m_batches);
        GetLogger()->Log(1, context.dtm.LogSource(),
                         KR70_POSITION(u"CApplyRequest::Run - the data set's lock was refused, nothing committed"),
                         _bstr_t(u""), _bstr_t(u""));
        context.dtm.Controls().Notify(_bstr_t(kOfflineControlProgId), NotifyOfflineEditStateChanged, _bstr_t(u""));
        return RequestEnd::Done;
    }
    // Committed under the lock: the commit's save request reaches the frame.
    context.edits.Commit(m_batches);
    return RequestEnd::Done;
}

void CApplyRequest::Ended(RequestContext& context, RequestEnd end)
{
    // Values that were not committed are the user's again, unapplied.
    if (end == RequestEnd::Dropped || end == RequestEnd::Cancelled)
        context.edits.GiveBack(m_batches);
    // The last unlock asks the frame to save what is still unsaved.
    if (m_locked)
        context.dtm.Persistence().UnlockDataSet();
}
