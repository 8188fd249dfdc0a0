// A moving progress indication for work whose real progress cannot be
// measured: once started, a thread of its own reports a percentage to the
// frame at a fixed interval, counting up in steps (a stepped run, cycling
// until stopped) or following elapsed time against an expected total (a timed
// run). The DTM core's shutdown thread runs one while it releases the
// communication.
#pragma once

#include "Platform/ComDef.h"
#include "Platform/WinTypes.h"

class IDTMNotification;

// Told when a timed run has reached its total time (on the ticker's thread).
class CProgressTickerCallback
{
public:
    virtual void OnProgressCompleted() = 0;

protected:
    ~CProgressTickerCallback() = default;
};

// States of a ticker, as GetState and Stop report them.
enum ProgressTickerState : LONG
{
    PROGRESS_TICKER_TIMED_RUN = 0,
    PROGRESS_TICKER_STEPPED_RUN = 1,
    PROGRESS_TICKER_NOT_INITIALIZED = 2,
    PROGRESS_TICKER_IDLE = 3,
};

class CProgressTicker
{
public:
    virtual ~CProgressTicker() = default;

    // Keeps the sink, the completion callback (both not owned; the callback
    // may be null) and whether reports show the progress; creates the events
    // and the ticker thread on the first call. False when they cannot be made.
    virtual bool Initialize(IDTMNotification* pSink, CProgressTickerCallback* pCallback, bool show) = 0;
    // Ends the ticker thread (serving the caller's messages while waiting) and
    // returns to the not-initialized state.
    virtual void Terminate() = 0;
    // Stepped run: a report every `interval` ms, `percentStep` further each
    // time, 100 then starting again at the first step. False while a run is
    // active. Throws CBaseException 528 before Initialize, 551 for a step above 100.
    virtual bool RunProgress(DWORD interval, SHORT percentStep, _bstr_t title) = 0;
    // Timed run: reports elapsed/total percent every `interval` ms and tells
    // the completion callback when `totalTime` has passed. False while a run
    // is active or for a total of 0xFFFFFFFF; throws 528 before Initialize.
    virtual bool RunProgress(DWORD interval, DWORD totalTime, _bstr_t title) = 0;
    // Ends the active run (a stop given while idle ends the next run at its
    // first wait) and waits until the ticker is idle; returns the state.
    virtual LONG Stop(bool pumpMessages) = 0;
    virtual LONG GetState() = 0;
};

// A new ticker, owned by the caller; null when memory is exhausted.
CProgressTicker* CreateProgressTicker();
