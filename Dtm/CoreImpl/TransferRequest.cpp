#include "Dtm/CoreImpl/Request.h"

#include "Dtm/CoreImpl/Transfers.h"

#include <algorithm>

void CTransferRequest::Accepted(RequestContext& context)
{
    // The upload drops the values typed; the Applies waiting now are
    // superseded when it completes.
    if (m_kind == Kind::Upload)
    {
        if (CEditSession::Batch typed = context.edits.TakeTyped(overtaken))
            taken.push_back(std::move(typed));
    }
    context.transfers.Accept(*this);
}

RequestEnd CTransferRequest::Run(RequestContext& context)
{
    // Cancelled while it waited: it never starts, and gives back what it took.
    if (!context.transfers.TakeUp(*this))
        return RequestEnd::Cancelled;
    bool locked = false;
    bool cancelled = false;
    bool failed = false;
    const bool succeeded = context.transfers.Perform(*this, locked, cancelled, failed);
    return context.transfers.Finish(*this, locked, cancelled, failed, succeeded);
}

void CTransferRequest::Ended(RequestContext& context, RequestEnd end)
{
    // A refused transfer was answered FALSE and never told to have started.
    if (end == RequestEnd::Refused)
        return;
    // Whether it gives values back, asked before they go back (the batches
    // are emptied then).
    const bool gaveBack = !started && std::any_of(taken.begin(), taken.end(), [](const CEditSession::Batch& batch) {
        return batch != nullptr && !batch->empty();
    });
    if (!started)
        context.transfers.Forget(*this);
    if (end != RequestEnd::Done)
        context.transfers.EndUnfinished(*this, end, gaveBack);
}
