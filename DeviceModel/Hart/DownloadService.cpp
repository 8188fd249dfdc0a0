#include "DeviceModel/Hart/DownloadService.h"

#include "Common/FdtEnumConverter.h"
#include "Contracts/UiKinds.h"
#include "DeviceModel/Parameters/CheckedFormat.h"
#include "DeviceModel/Parameters/ICommonServices.h"
#include "DeviceModel/Parameters/INameLookup.h"
#include "Dtm/DeviceModel/ICommunication.h"
#include "Dtm/DeviceModel/IIdentificationService.h"
#include "Dtm/DeviceModel/IParameterBufferAdministration.h"
#include "Dtm/DeviceModel/IParameters.h"
#include "Dtm/DeviceModel/IVirtualMemory.h"
#include "Dtm/Frame/IDTMStatus.h"
#include "Dtm/DeviceModel/IDataSetPersistence.h"
#include "Dtm/Frame/UserDialog.h"
#include "Framework/CatchChain.h"
#include "Framework/DeviceModelLogger.h"
#include "Framework/LanguageSupport.h"
#include "Platform/FrameworkInterfaces.h"

#include <cmath>

namespace
{
constexpr DWORD kStartPause = 20;
} // namespace

CDownloadService::CDownloadService(const CUpDownLoadEnvironment& environment)
    : m_environment(environment)
{
}

CDownloadService::~CDownloadService() = default;

void CDownloadService::SetSleeper(Sleeper sleeper)
{
    m_sleep.Set(std::move(sleeper));
}

void CDownloadService::Abort(const _bstr_t&)
{
    m_abort.store(true);
}

void CDownloadService::SetInvokeId(const _bstr_t& invokeId)
{
    m_invokeId = invokeId;
    m_abort.store(false);
}

bool CDownloadService::HandleUnappliedData()
{
    IVirtualMemory* offline = m_environment.parameters->GetMemoryById(kMemoryOffline);
    IParameterBufferAdministration* administration = offline->GetBufferAdministration();
    if (administration == nullptr || !administration->IsEditModified())
        return true;
    CUserDialog dialog(m_environment.containerServices);
    const EMessageResult answer = dialog.ShowDialog(
        MessageType_messageQuestion, GetText(_bstr_t(u"DOWNLOAD_SERVICE_PROGRESS")),
        GetText(_bstr_t(u"DOWNLOAD_SERVICE_UNAPPLIED_DATA")), MessageButtons_buttonsOkCancel, MessageDefault_buttonCancel);
    // The question asks whether to apply the edits first: OK lets the
    // download apply them (its requester commits them on the worker before
    // the transfer), so the download writes what the user typed.
    return answer == MessageResult_buttonOk;
}

void CDownloadService::ShowProgress(USHORT percent)
{
    SignalTransferProgress(m_environment, _bstr_t(u"DOWNLOAD_SERVICE_PROGRESS"), percent);
}

bool CDownloadService::CheckDevice()
{
    return CheckTransferDevice(m_environment, _bstr_t(u"DOWNLOAD_SERVICE_PROGRESS"));
}

bool CDownloadService::StartAudit()
{
    return StartTransferAudit(m_environment, _bstr_t(u"Download started."), KR70_POSITION(u"CDownloadService::StartAudit"));
}

void CDownloadService::StopAudit(bool result, bool aborted)
{
    StopTransferAudit(m_environment,
                      aborted  ? _bstr_t(u"Download aborted.")
                      : result ? _bstr_t(u"Download finished.")
                               : _bstr_t(u"Download finished with error."),
                      KR70_POSITION(u"CDownloadService::StopAudit"));
}

bool CDownloadService::PerformDownloadToDevice(bool& aborted)
{
    aborted = false;
    bool result = true;
    ShowProgress(0);
    const bool started = StartAudit();

    if (!CheckDevice())
    {
        result = false;
    }
    else
    {
        m_pPreviousMemory = nullptr;
        CBaseException failure;
        try
        {
            m_sleep(kStartPause);
            m_pPreviousMemory = m_environment.parameters->GetCurrentMemory();
            m_environment.parameters->SelectMemoryById(kMemoryOffline);
            DownloadParameters();
            if (m_abort.exchange(false))
            {
                aborted = true;
                result = false;
            }
            else
            {
                ShowProgress(100);
                m_environment.status->SetDataSetState(DataSetState_allDataLoaded);
            }
        }
        KR70_CATCH_CAPTURE(failure, u"CDownloadService::PerformDownloadToDevice")
        if (failure.IsSet())
            result = false;
        if (m_pPreviousMemory != nullptr)
            m_environment.parameters->SelectMemory(m_pPreviousMemory);
        if (m_environment.persistence != nullptr)
            m_environment.persistence->RequestSaveIfDirty();
    }

    if (started)
        StopAudit(result, aborted);
    return result;
}

void CDownloadService::DownloadParameters()
{
    const size_t n = m_transferOrder.size();
    if (n == 0)
    {
        ShowProgress(50);
        return;
    }
    for (size_t i = 0; i < n; ++i)
    {
        if (m_abort.load())
            return;
        const ULONG id = m_transferOrder[i];
        CBaseException failure;
        try
        {
            m_environment.communication->WriteParameter(id, true);
        }
        KR70_CATCH_CAPTURE(failure, u"CDownloadService::DownloadParameters")
        if (failure.IsSet())
        {
            INameLookup* lookup = m_environment.commonServices->GetNameLookup();
            const _bstr_t text = FormatText(GetText(_bstr_t(u"DOWNLOAD_SERVICE_ERROR_WRITING_PARAM")),
                                            {lookup != nullptr ? lookup->GetNameForID(id) : _bstr_t(u"")});
            if (IDeviceModelLogger* logger = m_environment.commonServices->GetLogger())
                logger->Log(0, _bstr_t(u"Error during download"), text);
            failure.Rethrow(KR70_POSITION(u"CDownloadService::DownloadParameters"));
        }
        ShowProgress(static_cast<USHORT>(std::trunc(static_cast<double>(i) / static_cast<double>(n) * 100.0)));
    }
}
