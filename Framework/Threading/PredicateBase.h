// Predicate for CWorkerQueue::RemoveIf: picks the queued items to remove.
#pragma once

namespace Threading
{

template <class TItem>
class CPredicateBase
{
public:
    virtual ~CPredicateBase() = default;
    // True for an item that is to be removed; the base keeps every item.
    virtual bool operator()(TItem* /*pItem*/) { return false; }
};

} // namespace Threading
