// CCommunicationRelease: the release of the communication
// (IDtm::PrepareToReleaseCommunication) on a shutdown thread of its own, and
// the DTM worker's stop when the DTM object is released.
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
//   counts as released: the DTM core refuses what needs the device then,
//   and the worker drops such a request unrun (whoever started the worker).
//   The frame's thread sets the connect parameters up before it tells the
//   communication set anew (CommunicationSetAnew), so that a request that
//   sees it set sees them whole.
// - A release is at work from its Start until its thread's last step before
//   the prepared-to-release signal (the worker and the provider stopped).
//   Meanwhile the frame has not heard the end, and its ReleaseCommunication
//   is refused (the DTM core asks AtWork): the communication stays set, so
//   that no SetCommunication can come while a shutdown thread still stops
//   the worker and terminates the provider it would set up.
//
// Lock: `m_serialize` makes the shutdown threads run one at a time (it is
// held for the whole of a thread's steps); the handles are the frame's
// thread's alone; the count of releases at work is an atomic (the frame's
// thread counts a start, the shutdown thread its end).
// Lives on: the frame's thread (Start, WaitForThreads, StopWorker), the
// shutdown threads (their steps).
#pragma once

#include "Platform/Mutex.h"
#include "Platform/ThreadSafety.h"
#include "Platform/WinTypes.h"

#include <atomic>
#include <vector>

class CRequestQueue;
class ICommunicationProvider;
class IDeviceModel;
class IDTMNotification;
class ILogSource;
struct ConnectionContext;

class CCommunicationRelease
{
public:
    // `connection`: the connection requests' (the close, the release of the
    // cached interface); `frame`: the progress and the end signal;
    // `log`: the failures' source.
    CCommunicationRelease(IDeviceModel* model, ICommunicationProvider* provider, const ConnectionContext& connection,
                          IDTMNotification& frame, ILogSource& log, CRequestQueue& requests)
        : m_model(model), m_provider(provider), m_connection(connection), m_frame(frame), m_log(log),
          m_requests(requests)
    {
    }
    CCommunicationRelease(const CCommunicationRelease&) = delete;
    CCommunicationRelease& operator=(const CCommunicationRelease&) = delete;

    // Starts a shutdown thread; false when it could not start (the adapter
    // signals the end itself then).
    bool Start();
    // True while a release started is not yet at its end signal.
    bool AtWork() const { return m_atWork.load() != 0; }
    // True from the start of a release until the communication is set anew
    // (CommunicationSetAnew): the worker and the provider are stopped or
    // being stopped, and nothing that needs the device can run.
    bool Released() const { return m_released.load(); }
    // The frame set the communication anew (the provider and the connect
    // parameters set up again: the store publishes them to the worker).
    void CommunicationSetAnew() { m_released = false; }
    // Waits, serving messages, until each shutdown thread has ended; closes their handles.
    void WaitForThreads();
    // The DTM object is released: the queue closes, the shutdown threads
    // end, the offline Applies still run before the worker ends.
    void StopWorker();

private:
    // The shutdown thread; returns 0.
    unsigned int ThreadProc();
    void Steps() KR70_REQUIRES(m_serialize);
    // The Applies kept during the drain, queued on a worker started anew.
    void QueueAppliesAskedDuringTheDrain();
    void ForgetEndedThreads();

    IDeviceModel* const m_model;
    ICommunicationProvider* const m_provider;
    const ConnectionContext& m_connection;
    IDTMNotification& m_frame;
    ILogSource& m_log;
    CRequestQueue& m_requests;
    // One shutdown at a time.
    Threading::CMutex m_serialize;
    // The handles of the shutdown threads not yet seen to end (frame's thread only).
    std::vector<HANDLE> m_threads;
    // The releases started and not yet at their end signal.
    std::atomic<int> m_atWork{0};
    std::atomic<bool> m_released{false};
};
