// The online edit model's cyclic refresh: the parameters of the shown view
// that the DTM marks as refreshing are asked of the device again on every
// tick of the timer view, at the DTM's cyclic interval.
//
// Rules: the interval is 5000 ms until the DTM's item "CyclicTimeInterval"
// gives a positive number (a period the window timer cannot run, or a text
// that is not a number, keeps the one in force). Following a view's refresh
// ids restarts the timer when there are any; with none the timer runs on and
// its ticks ask for nothing. Stop stops the timer and keeps the ids. A tick
// asks for one read per id through IParameterReads. The timer window is
// destroyed with the refresh.
//
// Lives on: the control's window thread, as a member of the edit model.
// Reaches: the reads through IParameterReads, the timer view it owns.
#pragma once

#include "Platform/ComDef.h"
#include "Platform/WinTypes.h"

#include <memory>
#include <vector>

class CTimerView;

// The reads the refresh asks for (the edit model's).
class IParameterReads
{
public:
    // Asks for one read per id; refused requests are logged, named by `purpose`.
    virtual void ReadParameters(const std::vector<ULONG>& ids, const char* purpose) = 0;

protected:
    ~IParameterReads() = default;
};

class CCyclicRefresh
{
public:
    static constexpr int DefaultInterval = 5000;

    explicit CCyclicRefresh(IParameterReads& reads);
    ~CCyclicRefresh();
    CCyclicRefresh(const CCyclicRefresh&) = delete;
    CCyclicRefresh& operator=(const CCyclicRefresh&) = delete;

    // The DTM's "CyclicTimeInterval" item as it reads (empty: none).
    void SetIntervalText(const _bstr_t& text);
    // Takes the timer view (created or not); a previous one is destroyed.
    void SetTimer(std::unique_ptr<CTimerView> timer);
    // The refresh ids of the view just loaded, in document order.
    void Follow(std::vector<ULONG> refreshIds);
    void Stop();
    // A tick of the timer view.
    void OnTick();

    int Interval() const { return m_interval; }
    const std::vector<ULONG>& RefreshIds() const { return m_refreshIds; }
    CTimerView* Timer() const { return m_timer.get(); }

private:
    void DestroyTimer();

    IParameterReads& m_reads;
    int m_interval = DefaultInterval;
    std::vector<ULONG> m_refreshIds;
    std::unique_ptr<CTimerView> m_timer;
};
