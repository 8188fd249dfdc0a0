// The framework's progress ticker (see ProgressTicker.h).
//
// Lives on: any thread drives it (Initialize, RunProgress, Stop, Terminate);
// the reports go to the sink from the ticker's own thread, which is a
// single-threaded apartment of its own. The state is guarded by the ticker's
// lock and changes through SetStateLocked only, which keeps the idle event
// set exactly while no run is active; Stop reads the state without the lock
// and waits on that event (pumping the caller's messages when asked).
#pragma once

#include "Framework/ProgressTicker.h"

#include "Platform/Threads.h"

#include <atomic>

class CProgressTickerImpl : public CProgressTicker
{
public:
    CProgressTickerImpl();
    ~CProgressTickerImpl() override;

    CProgressTickerImpl(const CProgressTickerImpl&) = delete;
    CProgressTickerImpl& operator=(const CProgressTickerImpl&) = delete;

    bool Initialize(IDTMNotification* pSink, CProgressTickerCallback* pCallback, bool show) override;
    void Terminate() override;
    bool RunProgress(DWORD interval, SHORT percentStep, _bstr_t title) override;
    bool RunProgress(DWORD interval, DWORD totalTime, _bstr_t title) override;
    LONG Stop(bool pumpMessages) override;
    LONG GetState() override;

private:
    unsigned int ThreadProc();
    void RunStepped();
    void RunTimed();
    void Report(LONG percent, bool show);
    // Waits up to `milliseconds` for terminate or stop; true when one came.
    bool WaitForEnd(DWORD milliseconds);
    void SetState(LONG state);
    // Lock held: stores the state and sets or resets the idle event to match.
    void SetStateLocked(LONG state) KR70_REQUIRES(m_lock);

    IDTMNotification* m_pSink KR70_GUARDED_BY(m_lock) = nullptr;
    CProgressTickerCallback* m_pCallback KR70_GUARDED_BY(m_lock) = nullptr;
    DWORD m_totalTime KR70_GUARDED_BY(m_lock) = 0xFFFFFFFF;
    DWORD m_interval KR70_GUARDED_BY(m_lock) = 0;
    SHORT m_percentStep KR70_GUARDED_BY(m_lock) = 0;
    _bstr_t m_title KR70_GUARDED_BY(m_lock);
    HANDLE m_hStart = nullptr;
    HANDLE m_hStop = nullptr;
    HANDLE m_hTerminate = nullptr;
    HANDLE m_hIdle = nullptr; // manual reset; set while idle or not initialised; lives as long as the ticker
    std::atomic<LONG> m_state{PROGRESS_TICKER_NOT_INITIALIZED};
    CRITICAL_SECTION m_lock;
    HANDLE m_hThread KR70_GUARDED_BY(m_lock) = INVALID_HANDLE_VALUE;
    unsigned int m_threadId KR70_GUARDED_BY(m_lock) = 0;
    bool m_show KR70_GUARDED_BY(m_lock) = true;
};
