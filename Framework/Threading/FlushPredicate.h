// Picks every queued item: CWorkerQueue::RemoveIf with it empties a queue
// without running what it held (the DTM core flushes its request queue so
// before its final stop).
#pragma once

#include "Framework/Threading/PredicateBase.h"

namespace Threading
{

template <class TItem>
class CFlushPredicate : public CPredicateBase<TItem>
{
public:
    bool operator()(TItem* /*pItem*/) override { return true; }
};

} // namespace Threading
