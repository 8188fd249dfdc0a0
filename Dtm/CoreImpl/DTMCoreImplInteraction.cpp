// Method and user interaction of CDTMCoreImpl, the device connection's close,
// the communication's set-up, the shutdown thread that releases it, and the
// worker's stop when the DTM object is released.
#include "Dtm/CoreImpl/DTMCoreImpl.h"

#include "Dtm/DeviceModel/IDeviceModel.h"
#include "Dtm/DeviceModel/IOnlineConsistencyService.h"
#include "Dtm/DeviceModel/IOperations.h"
#include "Dtm/HART/ICommunicationProvider.h"
#include "Dtm/HART/IHartAccess.h"
#include "Dtm/UIManager/UIManager.h"
#include "Dtm/Frame/UserDialog.h"
#include "Framework/BaseException.h"
#include "Framework/LanguageSupport.h"
#include "Framework/Logger.h"
#include "Contracts/ControlNotifications.h"
#include "Framework/ProgressTicker.h"
#include "Framework/Threading/MessagePump.h"
#include "Framework/Threading/StartThread.h"
#include "Platform/Apartment.h"

namespace
{
// The shutdown thread's progress: a step of 10 % every 500 ms.
constexpr DWORD kShutdownProgressInterval = 500;
constexpr SHORT kShutdownProgressStep = 10;
} // namespace

HRESULT CDTMCoreImpl::_ShowMessage(LONG messageType, BSTR title, BSTR text)
{
    // The frame's answer, and a frame that refuses the dialog, change nothing.
    Contained(u"CDTMCoreImpl::_ShowMessage", [&] {
        CUserDialog(this).ShowDialog(static_cast<EMessageType>(messageType), Copy(title), Copy(text));
    });
    return S_OK;
}

HRESULT CDTMCoreImpl::_AskUser(LONG messageType, BSTR title, BSTR text, LONG buttons, LONG defaultButton,
                               LONG* answer)
{
    if (answer == nullptr)
        return E_POINTER;
    CUserDialog dialog(this);
    *answer = dialog.ShowDialog(static_cast<EMessageType>(messageType), Copy(title), Copy(text),
                                static_cast<EMessageButtons>(buttons), static_cast<EMessageDefault>(defaultButton));
    return S_OK;
}

HRESULT CDTMCoreImpl::_StartMethod(BSTR callerProgId, BSTR method, VARIANT_BOOL* accepted)
{
    if (accepted == nullptr)
        return E_POINTER;
    *accepted = VARIANT_FALSE;
    Contained(u"CDTMCoreImpl::_StartMethod", [&] {
        // No worker start and no limit here; a method the worker will not run
        // is not accepted (the control would wait for its end).
        if (Service(&IDeviceModel::GetOperations) == nullptr)
            throw CBaseException(KR70_POSITION(u"CDTMCoreImpl::_StartMethod"),
                                 _bstr_t(u"The device model has no device methods"), Copy(method));
        // One that never runs ends for its caller with the method's end.
        if (m_requests.Queue(std::make_unique<CMethodRequest>(Copy(callerProgId), Copy(method))))
            *accepted = VARIANT_TRUE;
    });
    return S_OK;
}

void CDTMCoreImpl::EndMethodNotRun(const _bstr_t& caller, const _bstr_t& method)
{
    GetLogger()->Log(1, LogSource(), KR70_POSITION(u"CDTMCoreImpl::EndMethodNotRun"),
                     _bstr_t(u"The method was not run (its name is unknown, or another method runs)"), method);
    GetUIManager()->Notify(caller, NotifyMethodEnd, _bstr_t(kMethodNotRun));
}

IOperations* CDTMCoreImpl::Operations() const
{
    return Service(&IDeviceModel::GetOperations);
}

void CDTMCoreImpl::CloseConnection()
{
    if (!m_pHartAccess)
        return;
    try
    {
        if (m_pHartAccess->IsConnected())
            m_pHartAccess->Disconnect();
    }
    catch (...)
    {
        m_pHartAccess->Abort();
    }
}

bool CDTMCoreImpl::Callback_SetCommunication()
{
    bool result = false;
    Contained(u"CDTMCoreImpl::Callback_SetCommunication", [&] {
        m_deviceIdentityState = IdentityNotTested;
        if (IOnlineConsistencyService* consistency = Service(&IDeviceModel::GetOnlineConsistencyService))
            consistency->Deactivate();
        if (m_pCommunicationProvider)
            m_pCommunicationProvider->Initialize(static_cast<IDTMStatus*>(this), 0);
        if (m_pHartAccess)
        {
            m_pHartAccess->SetCommunicationProvider(m_pCommunicationProvider.get());
            m_pHartAccess->SetConnectParametersNoVersion(TagText(), m_slaveAddress.GetSlaveAddress(),
                                                         _bstr_t(u""));
        }
        ClearCommunicationOptimizer();
        result = true;

        // The worker caches the frame's communication interface in its own
        // apartment before any other request.
        m_requests.Start();
        m_requests.Queue(std::make_unique<CActionRequest>(RequestTurn::Communication, [this] {
            if (m_pCommunicationProvider)
                m_pCommunicationProvider->StartOptimization();
        }));
    });
    return result;
}

bool CDTMCoreImpl::Callback_PrepareToReleaseCommunication(bool& asynchronous)
{
    asynchronous = true;
    ForgetEndedShutdownThreads();
    // Room for the handle first: once the thread runs, its handle must be kept.
    m_shutdown.threads.reserve(m_shutdown.threads.size() + 1);
    const Threading::ThreadStartResult started = Threading::StartThread(this, &CDTMCoreImpl::ShutdownThreadProc);
    // Without the thread the adapter signals the end itself.
    asynchronous = started.hThread != nullptr && started.hThread != INVALID_HANDLE_VALUE;
    if (asynchronous)
        m_shutdown.threads.push_back(started.hThread);
    return true;
}

unsigned int CDTMCoreImpl::ShutdownThreadProc()
{
    // One shutdown at a time: a repeated request waits for the running one.
    // Nothing of the object is touched once this procedure has returned:
    // the frame may release it as soon as this thread has ended.
    std::lock_guard<std::mutex> serialize(m_shutdown.lock);
    // From here on an Apply the closing queue refuses waits for the worker's end.
    m_requests.Drain(true);
    CoInitialize(nullptr);
    std::unique_ptr<CProgressTicker> ticker(CreateProgressTicker());
    // Each step runs even when one before it failed (logged): the frame always gets the end signal.
    const auto step = [this](const std::function<void()>& work) {
        Contained(u"CDTMCoreImpl::ShutdownThreadProc", work);
    };
    step([&] {
        if (ticker && ticker->Initialize(static_cast<IDTMNotification*>(this), nullptr, true))
            ticker->RunProgress(kShutdownProgressInterval, kShutdownProgressStep,
                                GetText(_bstr_t(u"DTMCOREIMPL_SHUTDOWN_THREAD")));
    });
    step([&] {
        // The offline applies still run: they need no communication.
        m_requests.DropForTheRelease();
        // Close the connection, then release the worker's communication interface.
        m_requests.Queue(std::make_unique<CActionRequest>(RequestTurn::InTurn,
                                               [this] { CloseConnection(); }));
        m_requests.Queue(std::make_unique<CActionRequest>(RequestTurn::InTurn, [this] {
            if (m_pCommunicationProvider)
                m_pCommunicationProvider->StopOptimization();
        }));
    });
    step([&] {
        // A method that waits for a page answer would hold the worker.
        if (IOperations* operations = Service(&IDeviceModel::GetOperations))
            if (operations->IsMethodRunning())
                operations->CancelMethod();
    });
    // The kept Applies, the close and the release still run; then the Applies
    // asked during the drain.
    step([&] { m_requests.Stop(false); });
    step([&] { QueueAppliesAskedDuringTheDrain(); });
    // Whatever happened above, later Applies go to the queue again.
    m_requests.Drain(false);
    step([&] {
        if (m_pCommunicationProvider)
            m_pCommunicationProvider->Terminate();
    });
    step([&] {
        if (ticker)
        {
            ticker->Stop(true);
            ticker->Terminate();
        }
    });
    SignalPreparedToReleaseCommunication();
    CoUninitialize();
    ticker.reset();
    return 0;
}

bool CDTMCoreImpl::Callback_PrepareToRelease()
{
    m_requests.Close();
    // A shutdown thread still at work uses the worker and the frame relation.
    WaitForShutdownThreads();
    if (m_requests.IsRunning())
    {
        // The offline applies still run before the worker ends.
        m_requests.DropForTheRelease();
        m_requests.Stop(true);
    }
    return true;
}

void CDTMCoreImpl::WaitForShutdownThreads()
{
    // Serves the frame thread's messages (the shutdown thread's calls into the
    // frame run there). A call served meanwhile may start or wait for shutdown
    // threads, so a handle is closed only by whoever still finds it.
    while (!m_shutdown.threads.empty())
    {
        HANDLE hThread = m_shutdown.threads.front();
        Threading::WaitWithMessagePump(1, &hThread, FALSE, INFINITE);
        if (std::erase(m_shutdown.threads, hThread) != 0)
            CloseHandle(hThread);
    }
}

void CDTMCoreImpl::ForgetEndedShutdownThreads()
{
    std::erase_if(m_shutdown.threads, [](HANDLE hThread) {
        const bool ended = WaitForSingleObject(hThread, 0) == WAIT_OBJECT_0;
        if (ended)
            CloseHandle(hThread);
        return ended;
    });
}
