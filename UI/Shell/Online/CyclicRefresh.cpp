/*
 * Asks for the refreshing parameters of a view again on each timer tick. Follow stores the ids and
 * restarts the timer, and OnTick passes the ids to the reads interface; SetTimer has to supply a
 * timer with a window before Follow can start it.
 */
#include "UI/Shell/Online/CyclicRefresh.h"

#include "Common/Conversions.h"
#include "UI/Shell/Online/TimerView.h"

#include "Platform/WinInspect.h"
#include "Platform/WinResource.h"

#include <string>

CCyclicRefresh::CCyclicRefresh(IParameterReads& reads) : m_reads(reads)
{
}

CCyclicRefresh::~CCyclicRefresh()
{
    DestroyTimer();
}

void CCyclicRefresh::SetIntervalText(const _bstr_t& text)
{
    if (text.length() == 0)
        return;
    try
    {
        // "2000" sets 2000 ms, while "0" and "-5" are logged and ignored. A running timer takes up
        // the new value at the next Follow that has ids.
        const LONG interval = CConversions::to_long(static_cast<const WCHAR*>(text), 10);
        // A period the window timer cannot run keeps the one in force.
        if (interval > 0)
            m_interval = static_cast<int>(interval);
        else
            Kr70WindowLog("COnlineEditModel: a cyclic interval of " + std::to_string(interval) + " ms is ignored");
    }
    catch (...)
    {
        // Not a number: the interval stays as it was.
    }
}

void CCyclicRefresh::SetTimer(std::unique_ptr<CTimerView> timer)
{
    // The old window has to go before its object is replaced.
    DestroyTimer();
    m_timer = std::move(timer);
}

void CCyclicRefresh::Follow(std::vector<ULONG> refreshIds)
{
    m_refreshIds = std::move(refreshIds);
    if (m_refreshIds.empty() || m_timer == nullptr || m_timer->m_hWnd == nullptr)
        return;
    // Stopping first gives the new view a full interval before its first tick.
    m_timer->Stop();
    m_timer->Start(m_interval);
}

void CCyclicRefresh::Stop()
{
    if (m_timer != nullptr && m_timer->m_hWnd != nullptr)
        m_timer->Stop();
}

void CCyclicRefresh::OnTick()
{
    m_reads.ReadParameters(m_refreshIds, "cyclic");
}

void CCyclicRefresh::DestroyTimer()
{
    if (m_timer != nullptr && m_timer->m_hWnd != nullptr && ::IsWindow(m_timer->m_hWnd))
        m_timer->DestroyWindow();
    m_timer.reset();
}
