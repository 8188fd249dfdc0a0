/*
 * Runs one worker thread that sends progress percentages to a sink until its run is stopped, times
 * out or the ticker is terminated. Callers store the run's parameters and state under the lock and
 * then set the start event; the thread reads them back under the same lock and reports 0, the
 * intermediate values and a closing 100. Stop and Terminate signal the thread through events, and
 * the idle event tells waiting callers that a run is over. Initialize must succeed before a run
 * can start, and Terminate allows it to be called again.
 */
#include "Framework/ProgressTickerImpl.h"

#include "Framework/BaseException.h"
#include "Framework/IDTMNotification.h"
#include "Framework/Threading/AutoLock.h"
#include "Framework/Threading/MessagePump.h"
#include "Framework/Threading/StartThread.h"

#include "Common/Conversions.h"

#include "Platform/Apartment.h"
#include "Platform/Clock.h"

#include <new>

using Threading::CAutoLock;

namespace
{
constexpr DWORD kNoTotalTime = 0xFFFFFFFF;
} // namespace

CProgressTicker* CreateProgressTicker()
{
    return new (std::nothrow) CProgressTickerImpl();
}

CProgressTickerImpl::CProgressTickerImpl()
{
    InitializeCriticalSection(&m_lock);
    // Manual-reset and initially set, since no run is active yet. It lives as long as the object,
    // unlike the other events, so Stop has something to wait on across Terminate and a new
    // Initialize.
    m_hIdle = CreateEventW(nullptr, TRUE, TRUE, nullptr);
}

CProgressTickerImpl::~CProgressTickerImpl()
{
    // The thread uses the lock and the events, so it must have ended before they are released
    // below.
    Terminate();
    // Events left by an Initialize that could not start the thread.
    for (HANDLE hEvent : {m_hTerminate, m_hStop, m_hStart})
        if (hEvent != nullptr)
            CloseHandle(hEvent);
    if (m_hIdle != nullptr)
        CloseHandle(m_hIdle);
    DeleteCriticalSection(&m_lock);
}

bool CProgressTickerImpl::Initialize(IDTMNotification* pSink, CProgressTickerCallback* pCallback, bool show)
{
    CAutoLock lock(&m_lock);
    m_pSink = pSink;
    m_pCallback = pCallback;
    m_show = show;
    // A repeated call only swaps the sink, the callback and the show flag. The thread reads them
    // afresh, so a run in progress picks them up.
    if (m_state != PROGRESS_TICKER_NOT_INITIALIZED)
        return true;

    // Events kept from an earlier failed attempt are reused. Start and stop reset themselves when
    // a wait takes them, so one signal serves one wait; terminate stays set, because it may have
    // to end a run and then the thread's outer wait as well.
    if (m_hStart == nullptr)
        m_hStart = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (m_hStop == nullptr)
        m_hStop = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (m_hTerminate == nullptr)
        m_hTerminate = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (m_hStart == nullptr || m_hStop == nullptr || m_hTerminate == nullptr)
        return false;

    if (m_hThread == INVALID_HANDLE_VALUE || m_hThread == nullptr)
    {
        const Threading::ThreadStartResult started = Threading::StartThread(this, &CProgressTickerImpl::ThreadProc);
        m_hThread = started.hThread != nullptr ? started.hThread : INVALID_HANDLE_VALUE;
        m_threadId = started.threadId;
    }
    if (m_hThread == INVALID_HANDLE_VALUE)
        return false;
    SetStateLocked(PROGRESS_TICKER_IDLE);
    return true;
}

void CProgressTickerImpl::Terminate()
{
    HANDLE thread = INVALID_HANDLE_VALUE;
    {
        CAutoLock lock(&m_lock);
        thread = m_hThread;
    }
    // Makes a second call harmless, such as the destructor's after an explicit Terminate.
    if (m_state == PROGRESS_TICKER_NOT_INITIALIZED && thread == INVALID_HANDLE_VALUE)
        return;
    if (thread != INVALID_HANDLE_VALUE)
    {
        // Waited for outside the lock: the thread takes it until it ends.
        SetEvent(m_hTerminate);
        Threading::WaitForObjectWithMessageLoop(&thread, INFINITE);
        CloseHandle(thread);
        CAutoLock lock(&m_lock);
        m_hThread = INVALID_HANDLE_VALUE;
        m_threadId = 0;
    }
    CloseHandle(m_hTerminate);
    CloseHandle(m_hStop);
    CloseHandle(m_hStart);
    // Cleared so that the next Initialize creates new events and the destructor does not close
    // these again.
    m_hTerminate = m_hStop = m_hStart = nullptr;
    SetState(PROGRESS_TICKER_NOT_INITIALIZED);
}

bool CProgressTickerImpl::RunProgress(DWORD interval, SHORT percentStep, _bstr_t title)
{
    CAutoLock lock(&m_lock);
    if (m_state == PROGRESS_TICKER_NOT_INITIALIZED)
        throw CBaseException(FormatLocation(u"CProgressTickerImpl::RunProgress", __FILE__, __LINE__),
                             ErrorClassNotInitialized, _bstr_t(u""));
    if (percentStep > 100)
    {
        _bstr_t description(u"dwPercentStep=");
        description += CConversions::to_string(static_cast<LONG>(percentStep));
        throw CBaseException(FormatLocation(u"CProgressTickerImpl::RunProgress", __FILE__, __LINE__),
                             ErrorInvalidArgument, description);
    }
    if (m_state == PROGRESS_TICKER_TIMED_RUN || m_state == PROGRESS_TICKER_STEPPED_RUN)
        return false;
    m_percentStep = percentStep;
    m_interval = interval;
    m_title = title;
    // The state must be set before the start event: the woken thread chooses the kind of run from
    // it. It also makes a second RunProgress return false from here on, even before the thread has
    // woken.
    SetStateLocked(PROGRESS_TICKER_STEPPED_RUN);
    if (!SetEvent(m_hStart))
    {
        // The thread was not woken and would never reset the state, so it is put back here;
        // otherwise Stop would wait forever.
        SetStateLocked(PROGRESS_TICKER_IDLE);
        return false;
    }
    return true;
}

bool CProgressTickerImpl::RunProgress(DWORD interval, DWORD totalTime, _bstr_t title)
{
    CAutoLock lock(&m_lock);
    // Stored before any check: a refused call still retunes a timed run in progress.
    m_totalTime = totalTime;
    m_interval = interval;
    m_title = title;
    if (m_state == PROGRESS_TICKER_TIMED_RUN || m_state == PROGRESS_TICKER_STEPPED_RUN)
        return false;
    if (m_state == PROGRESS_TICKER_NOT_INITIALIZED)
        throw CBaseException(FormatLocation(u"CProgressTickerImpl::RunProgress", __FILE__, __LINE__),
                             ErrorClassNotInitialized, _bstr_t(u""));
    if (totalTime == kNoTotalTime)
        return false;
    SetStateLocked(PROGRESS_TICKER_TIMED_RUN);
    if (!SetEvent(m_hStart))
    {
        SetStateLocked(PROGRESS_TICKER_IDLE);
        return false;
    }
    return true;
}

LONG CProgressTickerImpl::Stop(bool pumpMessages)
{
    // The event stays set until a wait in a run takes it, so a stop given between the start and
    // the run's first wait is not lost.
    if (m_hStop != nullptr)
        SetEvent(m_hStop);
    for (;;)
    {
        // The state decides, not the event, and it is read again after each wait. A run being
        // started changes the state just before it resets the idle event, so a wait may return at
        // once and the loop goes round again.
        const LONG state = m_state.load();
        if (state == PROGRESS_TICKER_IDLE || state == PROGRESS_TICKER_NOT_INITIALIZED)
            return state;
        if (pumpMessages)
            Threading::PumpMessages();
        if (m_hIdle == nullptr)
            Sleep(0); // no event to wait on (out of handles): the state is polled
        else if (pumpMessages)
            Threading::WaitWithMessagePump(1, &m_hIdle, FALSE, INFINITE);
        else
            WaitForSingleObject(m_hIdle, INFINITE);
    }
}

LONG CProgressTickerImpl::GetState()
{
    CAutoLock lock(&m_lock);
    return m_state.load();
}

void CProgressTickerImpl::SetState(LONG state)
{
    CAutoLock lock(&m_lock);
    SetStateLocked(state);
}

// The caller holds the lock, which keeps the state and the idle event in step. The state is stored
// first, so a waiter woken by the event already sees the idle state.
void CProgressTickerImpl::SetStateLocked(LONG state)
{
    m_state = state;
    if (m_hIdle == nullptr)
        return;
    if (state == PROGRESS_TICKER_IDLE || state == PROGRESS_TICKER_NOT_INITIALIZED)
        SetEvent(m_hIdle);
    else
        ResetEvent(m_hIdle);
}

void CProgressTickerImpl::Report(LONG percent, bool show)
{
    IDTMNotification* pSink = nullptr;
    _bstr_t title;
    {
        CAutoLock lock(&m_lock);
        pSink = m_pSink;
        title = m_title;
    }
    // Called outside the lock, so a slow sink does not block other threads in GetState or
    // RunProgress.
    if (pSink != nullptr)
        pSink->SignalProgress(title, percent, show);
}

// True means that the run must end, which includes a failed wait; otherwise a run would spin
// without pausing. Terminate stands first, so when both events are set it is the one reported and
// the stop event is left alone.
bool CProgressTickerImpl::WaitForEnd(DWORD milliseconds)
{
    const HANDLE events[2] = {m_hTerminate, m_hStop};
    const DWORD result = WaitForMultipleObjects(2, events, FALSE, milliseconds);
    return result != WAIT_TIMEOUT;
}

// The ticker thread: waits for a start, runs it to its end with a final
// report of 100 that ends the frame's display, and goes back to waiting.
unsigned int CProgressTickerImpl::ThreadProc()
{
    CoInitialize(nullptr);
    const HANDLE events[2] = {m_hTerminate, m_hStart};
    for (;;)
    {
        // Terminate stands first and wins when both events are set, so a run requested at that
        // moment does not begin.
        const DWORD result = WaitForMultipleObjects(2, events, FALSE, INFINITE);
        if (result != WAIT_OBJECT_0 + 1)
            break; // terminate, or a failed wait
        bool show = true;
        LONG runKind = PROGRESS_TICKER_IDLE;
        {
            CAutoLock lock(&m_lock);
            show = m_show;
            runKind = m_state.load();
        }
        Report(0, show);
        if (runKind == PROGRESS_TICKER_STEPPED_RUN)
            RunStepped();
        else if (runKind == PROGRESS_TICKER_TIMED_RUN)
            RunTimed();
        Report(100, false);
        // Set after the closing report, so once Stop sees the idle state the sink has had the last
        // report of that run.
        SetState(PROGRESS_TICKER_IDLE);
    }
    // Also covers a run that was requested but never begun: its state still says running, and a
    // caller in Stop would not return without this.
    SetState(PROGRESS_TICKER_IDLE);
    CoUninitialize();
    return 0;
}

void CProgressTickerImpl::RunStepped()
{
    SHORT percent = 0;
    for (;;)
    {
        DWORD interval = 0;
        SHORT step = 0;
        bool show = true;
        {
            // Read again on each pass, so a changed show flag takes effect with the next report.
            CAutoLock lock(&m_lock);
            interval = m_interval;
            step = m_percentStep;
            show = m_show;
        }
        if (WaitForEnd(interval))
            return;
        // A step of 0 or less (no caller passes one) leaves the report at 0.
        const int next = percent + step;
        // Clamping makes 100 appear in every cycle: a step of 30 reports 30, 60, 90, 100 and then
        // 30 again. The reset to 0 is not reported itself.
        percent = static_cast<SHORT>(next > 100 ? 100 : (next < 0 ? 0 : next));
        Report(percent, show);
        if (percent == 100)
            percent = 0;
    }
}

void CProgressTickerImpl::RunTimed()
{
    const DWORD start = GetTickCount();
    DWORD elapsed = 0;
    for (;;)
    {
        DWORD interval = 0;
        DWORD total = 0;
        bool show = true;
        CProgressTickerCallback* pCallback = nullptr;
        {
            CAutoLock lock(&m_lock);
            interval = m_interval;
            total = m_totalTime;
            show = m_show;
            pCallback = m_pCallback;
        }
        // Shortens the last wait so that completion is not late: a total of 1000 with an interval
        // of 300 waits 300, 300, 300 and about 100. The comparison keeps the unsigned subtraction
        // from wrapping when a retuned total is already below the elapsed time.
        const DWORD left = total > elapsed ? total - elapsed : 0;
        if (WaitForEnd(interval < left ? interval : left))
            return;
        // Unsigned subtraction stays right when the tick count wraps: a start of 0xFFFFFFF0 and a
        // count of 0x10 give 32 ms.
        elapsed = GetTickCount() - start;
        // A total of 0 always ends here, so the division below never has a zero divisor.
        if (elapsed >= total)
        {
            if (pCallback != nullptr)
                pCallback->OnProgressCompleted();
            return;
        }
        // Adding half the total rounds to the nearest percent: 1280 of 5000 ms gives (128000 +
        // 2500) / 5000 = 26. The 64-bit product keeps long runs from overflowing.
        const LONG percent = static_cast<LONG>((static_cast<ULONGLONG>(elapsed) * 100 + total / 2) / total);
        Report(percent, show);
    }
}
