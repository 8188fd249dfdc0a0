// CCommunicationRelease: the release of the communication
// (IDtm::PrepareToReleaseCommunication) on a shutdown thread of its own (or,
// released without it, on the frame's thread), and the DTM worker's stop
// when the DTM object is released.
//
// Rules:
// - The shutdown thread drains the worker: the queued requests but the
//   offline Applies (they need no communication) are dropped, the device
//   connection is closed and the worker's communication interface released
//   in turn, a method waiting for a page answer is cancelled; then the
//   Applies asked during the drain run on a worker started anew.
// - Failures of a step are logged and contained; the thread always ends
//   with the prepared-to-release signal (the adapter's, when it cannot
//   start). No thread touches the object after its procedure returned.
// - Shutdown threads run one after the other; the DTM object's release
//   waits for the end of each (its handle), serving the frame thread's
//   messages meanwhile.
// - From its Start until the communication is set anew the communication
//   counts as released (CWorkerCommunication): the DTM core refuses what
//   needs the device then, and the worker drops such a request unrun
//   (whoever started the worker).
// - A release is at work from its Start until its thread's last step before
//   the prepared-to-release signal (the worker and the provider stopped).
//   Meanwhile the frame has not heard the end, and its ReleaseCommunication
//   is refused (the DTM core asks AtWork): the communication stays set, so
//   that no SetCommunication can come while a shutdown thread still stops
//   the worker and terminates the provider it would set up.
// - A frame that releases the communication without having asked for its
//   release first (ReleaseCommunication alone) is served: ReleaseNow runs
//   the same steps on the frame's thread, serving its messages while the
//   worker ends (the worker's calls into the frame run there), before the
//   call answers. No progress and no prepared-to-release signal go to the
//   frame: it asked for neither. Meanwhile the release counts as at work,
//   and a preparation of the release the frame asks from within it (a call
//   served while the release waits for the worker) is refused (the DTM core
//   asks ReleasingNow): the release answers TRUE, the frame may set the
//   communication anew at once, and a shutdown thread started meanwhile
//   would then stop the worker and terminate the provider set up anew.
//
// Lock: `m_serialize` makes the releases run one at a time (it is held for
// the whole of a release's steps); the handles are the frame's thread's
// alone, and so is whether ReleaseNow runs; the count of releases at work is
// an atomic (the frame's thread counts a start, the shutdown thread its end).
// Lives on: the frame's thread (Start, ReleaseNow, WaitForThreads,
// StopWorker, EndThreads), the shutdown threads (their steps).
#pragma once

#include "Platform/Mutex.h"
#include "Platform/ThreadSafety.h"
#include "Platform/WinTypes.h"

#include <atomic>
#include <cstdint>
#include <vector>

class CRequestQueue;
class ICommunicationProvider;
class IDeviceModel;
class IDTMNotification;
class ILogSource;
class CWorkerCommunication;
struct ConnectionContext;

class CCommunicationRelease
{
public:
    // `connection`: the connection requests' (the close, the release of the
    // cached interface); `frame`: the progress and the end signal;
    // `log`: the failures' source; `communication`: told the release's start.
    CCommunicationRelease(IDeviceModel* model, ICommunicationProvider* provider, const ConnectionContext& connection,
                          IDTMNotification& frame, ILogSource& log, CRequestQueue& requests,
                          CWorkerCommunication& communication)
        : m_model(model), m_provider(provider), m_connection(connection), m_frame(frame), m_log(log),
          m_requests(requests), m_communication(communication)
    {
    }
    CCommunicationRelease(const CCommunicationRelease&) = delete;
    CCommunicationRelease& operator=(const CCommunicationRelease&) = delete;

    // Starts a shutdown thread; false when it could not start (the adapter
    // signals the end itself then).
    bool Start();
    // The frame releases the communication without having asked for its
    // release: the release's steps, on the frame's thread, before the call
    // answers (nothing told to the frame).
    void ReleaseNow();
    // True while a release started is not yet at its end signal.
    bool AtWork() const { return m_atWork.load() != 0; }
    // True while ReleaseNow runs (the frame's thread serves its messages in it).
    bool ReleasingNow() const { return m_releasingNow; }
    // Waits, serving messages, until each shutdown thread has ended; closes their handles.
    void WaitForThreads();
    // The DTM object is released: the queue closes, the shutdown threads
    // end, the offline Applies still run before the worker ends.
    void StopWorker();
    // The DTM object ends or its frame relation does: each shutdown thread
    // is waited for and a worker still running stops, its queued requests
    // dropped. Failures are logged at `method`.
    void EndThreads(const WCHAR* method) noexcept;

private:
    // The shutdown thread; returns 0.
    unsigned int ThreadProc();
    void Steps() KR70_REQUIRES(m_serialize);
    // How the worker is waited for: from the shutdown thread, or from the
    // frame's thread, whose messages are served meanwhile.
    enum class Waiting : std::uint8_t
    {
        Plain,
        ServingMessages,
    };
    // The drain of the worker and the stop of the provider (the steps both
    // kinds of release share).
    void StopWorkerAndProvider(Waiting waiting) KR70_REQUIRES(m_serialize);
    // The Applies kept during the drain, queued on a worker started anew.
    void QueueAppliesAskedDuringTheDrain();
    void ForgetEndedThreads();

    IDeviceModel* const m_model;
    ICommunicationProvider* const m_provider;
    const ConnectionContext& m_connection;
    IDTMNotification& m_frame;
    ILogSource& m_log;
    CRequestQueue& m_requests;
    CWorkerCommunication& m_communication;
    // One release at a time.
    Threading::CMutex m_serialize;
    // The handles of the shutdown threads not yet seen to end (frame's thread only).
    std::vector<HANDLE> m_threads;
    // The releases started and not yet at their end signal.
    std::atomic<int> m_atWork{0};
    // ReleaseNow runs (frame's thread only).
    bool m_releasingNow = false;
};
