// The cache of views that an edit model keeps: the ids of the activated
// views, most recent first, and the pruning of the cached views when window
// handles run short.
//
// Rules: each activation puts its view id at the front of the history (a view
// may stand in it more than once), then prunes when the handle quota is low:
// fewer than 5 percent of the process's GDI or USER handle quota remain (a
// quota that cannot be read, or reads 0, counts as not low), or the history
// holds HistoryLimit entries. Pruning walks a copy of the history from the
// most recent entry on and has the views removed that are neither among the
// RecentViews most recent entries nor the view the controller shows (a tabbed
// view's page changes activate its pages and would otherwise remove it while
// it handles one); then the history keeps its KeptHistory most recent entries.
// Without a controller nothing is removed and the history is still cut.
//
// Lives on: the control's window thread, as a member of the edit model.
// Reaches: the views only through IViewCacheHost (the shown view, a removal).
#pragma once

#include "Platform/WinTypes.h"

#include <cstddef>
#include <deque>

// What the cache asks of the views' owner (the edit model's controller).
class IViewCacheHost
{
public:
    // The view the controller shows.
    virtual LONG ShownViewId() = 0;
    // Removes (destroys) a cached view; nothing for an id without a view.
    virtual void RemoveCachedView(LONG viewId) = 0;

protected:
    ~IViewCacheHost() = default;
};

class CViewCache
{
public:
    // The history length that prunes whatever the handles, the entries it
    // keeps, and the most recent entries whose views are never removed.
    static constexpr std::size_t HistoryLimit = 20;
    static constexpr std::size_t KeptHistory = 5;
    static constexpr std::size_t RecentViews = 6;

    // Notes an activation and prunes when the quota is low; host may be null.
    void NoteActivated(LONG viewId, IViewCacheHost* host);

    // True when the history is long or fewer than 5 percent of a handle quota remain.
    bool IsHandleQuotaLow() const;

    // View ids, most recent activation first.
    const std::deque<LONG>& History() const { return m_history; }

private:
    bool IsRecentView(LONG viewId) const;
    void Prune(IViewCacheHost* host);

    std::deque<LONG> m_history;
};
