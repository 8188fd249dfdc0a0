// The DTM worker of CDTMCoreImpl: its start, the dispatcher of the requests
// and the queue operations that keep the pending writes and a waiting
// documentation request consistent with the queue's content.
#include "Dtm/CoreImpl/DTMCoreImpl.h"

#include "Common/Conversions.h"
#include "Dtm/DeviceModel/ICommunicationOptimizer.h"
#include "Dtm/DeviceModel/IDeviceModel.h"
#include "Dtm/DeviceModel/IOperations.h"
#include "Dtm/HART/ICommunicationProvider.h"
#include "Dtm/CoreImpl/ManageEditSessionPredicate.h"
#include "Framework/CatchChain.h"
#include "Framework/Threading/FlushPredicate.h"
#include "Platform/EditSessionActions.h"

namespace
{
// Picks every queued request (as CFlushPredicate), or every one but the
// offline applies, and counts the write and print requests it picks.
class CCountingFlushPredicate : public Threading::CFlushPredicate<CommandRequest>
{
public:
    explicit CCountingFlushPredicate(bool keepOfflineApplies) : m_keepOfflineApplies(keepOfflineApplies) {}

    bool operator()(CommandRequest* pRequest) override
    {
        if (pRequest == nullptr)
            return true;
        const bool editAction = pRequest->Type == CommandRequest::EditSessionAction;
        if (m_keepOfflineApplies && editAction && pRequest->Action == EditActionApply &&
            !CDTMCoreImpl::IsOnlineKind(pRequest->UiKind))
            return false;
        if (editAction && pRequest->Action == EditActionWrite)
            ++writes;
        if (pRequest->Type == CommandRequest::Print)
            ++prints;
        return true;
    }

    int writes = 0;
    int prints = 0;

private:
    bool m_keepOfflineApplies;
};
} // namespace

void CDTMCoreImpl::StartWorker()
{
    if (!m_workerQueue.IsRunning())
        m_workerQueue.Start(this, &CDTMCoreImpl::ProcessRequest);
}

bool CDTMCoreImpl::EnqueueFront(CommandRequest* pRequest)
{
    return m_workerQueue.EnqueueFront(pRequest);
}

bool CDTMCoreImpl::EnqueueBack(CommandRequest* pRequest)
{
    return m_workerQueue.EnqueueBack(pRequest);
}

bool CDTMCoreImpl::Queue(std::unique_ptr<CommandRequest>& request, bool atFront)
{
    const bool queued = atFront ? m_workerQueue.EnqueueFront(request.get()) : m_workerQueue.EnqueueBack(request.get());
    if (queued)
        request.release();
    else
        request.reset();
    return queued;
}

bool CDTMCoreImpl::QueueWrite(std::unique_ptr<CommandRequest>& request)
{
    // The pending write is noted before its request can run, under the lock
    // that the removals take as well, so that there is one pending write per
    // write request in the queue or in the worker's hands.
    std::lock_guard<std::mutex> lock(m_writesLock);
    m_pendingWrites.push_back(PendingWrite{request->UiKind, request->Argument});
    if (Queue(request, true))
        return true;
    DropPendingWrite(true);
    return false;
}

bool CDTMCoreImpl::TakePendingWrite(PendingWrite& write)
{
    std::lock_guard<std::mutex> lock(m_writesLock);
    if (m_pendingWrites.empty())
        return false;
    write = m_pendingWrites.front();
    m_pendingWrites.pop_front();
    return true;
}

void CDTMCoreImpl::DropPendingWrite(bool newest)
{
    if (m_pendingWrites.empty())
        return;
    const _bstr_t argument = newest ? m_pendingWrites.back().argument : m_pendingWrites.front().argument;
    if (newest)
        m_pendingWrites.pop_back();
    else
        m_pendingWrites.pop_front();
    ReleaseHeldValue(argument);
}

void CDTMCoreImpl::ReleaseHeldValue(const _bstr_t& writeArgument)
{
    ICommunicationOptimizer* optimizer = GetCommunicationOptimizer();
    if (optimizer == nullptr)
        return;
    try
    {
        optimizer->ReleaseValue(CConversions::to_uint(writeArgument, 10));
    }
    catch (...)
    {
        // No parameter id, so no value was held for it.
    }
}

int CDTMCoreImpl::FlushQueue(FlushKeeps keeps)
{
    CCountingFlushPredicate flush(keeps == FlushKeeps::OfflineApplies);
    int removed = 0;
    {
        std::lock_guard<std::mutex> lock(m_writesLock);
        removed = m_workerQueue.RemoveIf(flush);
        // Each removed write request gives up the newest pending write; the
        // write in the worker's hands keeps the oldest.
        for (int i = 0; i < flush.writes && !m_pendingWrites.empty(); ++i)
            DropPendingWrite(true);
    }
    if (flush.prints > 0)
    {
        // The documentation request waiting for it ends with an empty text.
        m_printCancelled = true;
        SetEvent(m_hPrintDone);
    }
    return removed;
}

int CDTMCoreImpl::RemoveQueuedEditSessionRequests(LONG action, const _bstr_t& owner, bool anyOwner)
{
    CManageEditSessionPredicate predicate(action, owner, anyOwner);
    std::lock_guard<std::mutex> lock(m_writesLock);
    const int removed = m_workerQueue.RemoveIf(predicate);
    if (action == EditActionWrite)
        for (int i = 0; i < removed && !m_pendingWrites.empty(); ++i)
            DropPendingWrite(true);
    return removed;
}

void CDTMCoreImpl::ProcessRequest(CommandRequest* pRequest)
{
    if (pRequest == nullptr)
        return;
    // No failure may end the worker: whatever a handler lets out is logged
    // and the worker goes on with the next request.
    try
    {
        switch (pRequest->Type)
        {
        case CommandRequest::Upload:
            HandleUploadRequest(*pRequest);
            break;
        case CommandRequest::Download:
            HandleDownloadRequest(*pRequest);
            break;
        case CommandRequest::IdentityCheck:
            HandleDeviceIdentityCheck(true);
            SignalFunctionFinished(_bstr_t(static_cast<const WCHAR*>(pRequest->InvokeId)), true);
            break;
        case CommandRequest::EditSessionAction:
            HandleEditSessionAction(*pRequest);
            break;
        case CommandRequest::Print:
            HandlePrintRequest();
            break;
        case CommandRequest::MethodInteraction:
            HandleMethodInteraction(pRequest->Argument, pRequest->CallerProgId);
            break;
        case CommandRequest::StartOptimization:
            if (m_pCommunicationProvider)
                m_pCommunicationProvider->StartOptimization();
            break;
        case CommandRequest::StopOptimization:
            if (m_pCommunicationProvider)
                m_pCommunicationProvider->StopOptimization();
            break;
        case CommandRequest::CloseConnection:
            CloseConnection();
            break;
        default:
            break;
        }
    }
    KR70_CATCH_LOG(LogSource(), u"CDTMCoreImpl::ProcessRequest")
}

void CDTMCoreImpl::HandleMethodInteraction(const _bstr_t& methodName, const _bstr_t& callerProgId)
{
    if (!m_pDeviceModel)
        return;
    if (IOperations* operations = m_pDeviceModel->GetOperations())
        operations->ExecuteMethodByName(_bstr_t(static_cast<const WCHAR*>(methodName)),
                                        _bstr_t(static_cast<const WCHAR*>(callerProgId)));
}
