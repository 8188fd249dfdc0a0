#include "Dtm/CoreImpl/CommunicationRelease.h"

#include "Dtm/CoreImpl/CoreParts.h"
#include "Dtm/CoreImpl/Request.h"
#include "Dtm/CoreImpl/RequestQueue.h"
#include "Dtm/CoreImpl/WorkerCommunication.h"
#include "Dtm/DeviceModel/IDeviceModel.h"
#include "Dtm/DeviceModel/IOperations.h"
#include "Dtm/Frame/ILogSource.h"
#include "Dtm/HART/ICommunicationProvider.h"
#include "Framework/CatchChain.h"
#include "Framework/IDTMNotification.h"
#include "Framework/LanguageSupport.h"
#include "Framework/ProgressTicker.h"
#include "Framework/Threading/MessagePump.h"
#include "Framework/Threading/StartThread.h"
#include "Platform/Apartment.h"

#include <algorithm>

namespace
{
// The shutdown thread's progress: a step of 10 % every 500 ms.
constexpr DWORD kShutdownProgressInterval = 500;
constexpr SHORT kShutdownProgressStep = 10;
} // namespace

bool CCommunicationRelease::Start()
{
    ForgetEndedThreads();
    // Room for the handle first: once the thread runs, its handle must be kept.
    m_threads.reserve(m_threads.size() + 1);
    // Counted before the thread runs: it may reach its end at once.
    ++m_atWork;
    // Released before the thread runs: a worker it stops and one started
    // anew meanwhile run nothing that needs the device from here on. Stays
    // so should the thread not start: the frame hears the end all the same
    // and sets the communication anew.
    m_communication.Release();
    const Threading::ThreadStartResult started = Threading::StartThread(this, &CCommunicationRelease::ThreadProc);
    const bool running = started.hThread != nullptr && started.hThread != INVALID_HANDLE_VALUE;
    if (running)
        m_threads.push_back(started.hThread);
    else
        --m_atWork;
    return running;
}

unsigned int CCommunicationRelease::ThreadProc()
{
    // One shutdown at a time: a repeated request waits for the running one.
    // Nothing of the object is touched once this procedure has returned:
    // the frame may release it as soon as this thread has ended.
    Threading::CMutexLock serialize(m_serialize);
    Steps();
    return 0;
}

void CCommunicationRelease::ReleaseNow()
{
    // At work, and running here, until the steps end, however they end: a
    // step that throws must not leave the DTM busy for good.
    struct CRunning
    {
        explicit CRunning(CCommunicationRelease& release) : m_release(release)
        {
            ++m_release.m_atWork;
            m_release.m_releasingNow = true;
        }
        ~CRunning()
        {
            m_release.m_releasingNow = false;
            --m_release.m_atWork;
        }
        CRunning(const CRunning&) = delete;
        CRunning& operator=(const CRunning&) = delete;
        CCommunicationRelease& m_release;
    } running(*this);
    m_communication.Release();
    Threading::CMutexLock serialize(m_serialize);
    // From here on an Apply the closing queue refuses waits for the worker's end.
    m_requests.Drain(true);
    StopWorkerAndProvider(Waiting::ServingMessages);
}

void CCommunicationRelease::Steps()
{
    // From here on an Apply the closing queue refuses waits for the worker's end.
    m_requests.Drain(true);
    CoInitialize(nullptr);
    std::unique_ptr<CProgressTicker> ticker(CreateProgressTicker());
    // Each step runs even when one before it failed (logged): the frame always gets the end signal.
    const auto step = [this](const std::function<void()>& work) {
        CoreParts::Contained(m_log, u"CCommunicationRelease::Steps", work);
    };
    step([&] {
        if (ticker && ticker->Initialize(&m_frame, nullptr, true))
            ticker->RunProgress(kShutdownProgressInterval, kShutdownProgressStep,
                                GetText(_bstr_t(u"DTMCOREIMPL_SHUTDOWN_THREAD")));
    });
    StopWorkerAndProvider(Waiting::Plain);
    step([&] {
        if (ticker)
        {
            ticker->Stop(true);
            ticker->Terminate();
        }
    });
    // The worker and the provider are stopped: the frame that hears the end
    // may release the communication and set it anew (from within the signal).
    --m_atWork;
    m_frame.SignalPreparedToReleaseCommunication();
    CoUninitialize();
    ticker.reset();
}

void CCommunicationRelease::StopWorkerAndProvider(Waiting waiting)
{
    // Each step runs even when one before it failed (logged).
    const auto step = [this](const std::function<void()>& work) {
        CoreParts::Contained(m_log, u"CCommunicationRelease::StopWorkerAndProvider", work);
    };
    step([&] {
        // The offline applies still run: they need no communication.
        m_requests.DropForTheRelease();
        // Close the connection, then release the worker's communication interface.
        m_requests.Queue(std::make_unique<CConnectionRequest>(CConnectionRequest::Kind::Close, m_connection));
        m_requests.Queue(std::make_unique<CConnectionRequest>(CConnectionRequest::Kind::Uncache, m_connection));
    });
    step([&] {
        // A method that waits for a page answer would hold the worker.
        if (IOperations* operations = CoreParts::Service(m_model, &IDeviceModel::GetOperations))
            if (operations->IsMethodRunning())
                operations->CancelMethod();
    });
    // The kept Applies, the close and the release still run; then the Applies
    // asked during the drain.
    step([&] { m_requests.Stop(waiting == Waiting::ServingMessages); });
    step([&] { QueueAppliesAskedDuringTheDrain(); });
    // Whatever happened above, later Applies go to the queue again.
    m_requests.Drain(false);
    step([&] {
        if (m_provider != nullptr)
            m_provider->Terminate();
    });
}

void CCommunicationRelease::QueueAppliesAskedDuringTheDrain()
{
    std::vector<std::unique_ptr<CRequest>> applies;
    while (!m_requests.EndDrain(applies))
    {
        m_requests.Start();
        for (std::unique_ptr<CRequest>& apply : applies)
            if (!m_requests.TryQueue(apply))
                m_requests.EndUnqueued(std::move(apply), RequestEnd::Dropped);
        applies.clear();
    }
}

void CCommunicationRelease::StopWorker()
{
    m_requests.Close();
    // A shutdown thread still at work uses the worker and the frame relation.
    WaitForThreads();
    if (m_requests.IsRunning())
    {
        // The offline applies still run before the worker ends.
        m_requests.DropForTheRelease();
        m_requests.Stop(true);
    }
}

void CCommunicationRelease::WaitForThreads()
{
    // Serves the frame thread's messages (the shutdown thread's calls into the
    // frame run there). A call served meanwhile may start or wait for shutdown
    // threads, so a handle is closed only by whoever still finds it.
    while (!m_threads.empty())
    {
        HANDLE hThread = m_threads.front();
        Threading::WaitWithMessagePump(1, &hThread, FALSE, INFINITE);
        if (std::erase(m_threads, hThread) != 0)
            CloseHandle(hThread);
    }
}

void CCommunicationRelease::EndThreads(const WCHAR* method) noexcept
{
    try
    {
        WaitForThreads();
        if (m_requests.IsRunning())
        {
            m_requests.Discard();
            m_requests.Stop(true);
        }
    }
    KR70_CATCH_LOG(_bstr_t(u""), method)
}

void CCommunicationRelease::ForgetEndedThreads()
{
    std::erase_if(m_threads, [](HANDLE hThread) {
        const bool ended = WaitForSingleObject(hThread, 0) == WAIT_OBJECT_0;
        if (ended)
            CloseHandle(hThread);
        return ended;
    });
}
