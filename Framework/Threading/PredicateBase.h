// Predicate for CWorkerQueue::RemoveIf and EnqueueBackOrReplace: picks the
// queued items to remove or to replace.
#pragma once

namespace Threading
{

template <class TItem>
class CPredicateBase
{
public:
    virtual ~CPredicateBase() = default;
    // True for an item that is to be removed (or replaced); the base keeps every item.
    virtual bool operator()(TItem* /*pItem*/) { return false; }
};

} // namespace Threading
