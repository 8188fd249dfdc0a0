#include "DeviceModel/Hart/UploadService.h"

#include "Common/FdtEnumConverter.h"
#include "Contracts/UiKinds.h"
#include "DeviceModel/Parameters/CheckedFormat.h"
#include "DeviceModel/Hart/CommandIdentifier.h"
#include "DeviceModel/Hart/HARTCommunicationService.h"
#include "DeviceModel/Parameters/ICommonServices.h"
#include "DeviceModel/Parameters/INameLookup.h"
#include "Dtm/DeviceModel/ICommunication.h"
#include "Dtm/DeviceModel/IIdentificationService.h"
#include "Dtm/DeviceModel/IParameterBufferAdministration.h"
#include "Dtm/DeviceModel/IParameters.h"
#include "Dtm/DeviceModel/IVirtualMemory.h"
#include "Dtm/Frame/IDTMStatus.h"
#include "Dtm/DeviceModel/IDataSetPersistence.h"
#include "Framework/CatchChain.h"
#include "Framework/DeviceModelLogger.h"
#include "Framework/LanguageSupport.h"
#include "Framework/Threading/AutoLock.h"
#include "Platform/FrameworkInterfaces.h"

#include <cmath>

namespace
{
constexpr DWORD kStartPause = 20;

USHORT Percent(size_t done, size_t total)
{
    return static_cast<USHORT>(std::trunc(static_cast<double>(done) / static_cast<double>(total) * 100.0));
}
} // namespace

CUploadService::CUploadService(const CUpDownLoadEnvironment& environment)
    : m_environment(environment)
{
}

CUploadService::~CUploadService() = default;

void CUploadService::SetSleeper(Sleeper sleeper)
{
    m_sleep.Set(std::move(sleeper));
}

void CUploadService::Abort(const _bstr_t&)
{
    m_abort.store(true);
}

void CUploadService::SetInvokeId(const _bstr_t& invokeId)
{
    m_invokeId = invokeId;
    m_abort.store(false);
}

bool CUploadService::HandleUnappliedData()
{
    IVirtualMemory* offline = m_environment.parameters->GetMemoryById(kMemoryOffline);
    IParameterBufferAdministration* administration = offline->GetBufferAdministration();
    if (administration != nullptr && administration->IsEditModified())
        administration->RevertEdit();
    return true;
}

void CUploadService::ShowProgress(USHORT percent)
{
    SignalTransferProgress(m_environment, _bstr_t(u"UPLOAD_SERVICE_PROGRESS"), percent);
}

bool CUploadService::CheckDevice()
{
    return CheckTransferDevice(m_environment, _bstr_t(u"UPLOAD_SERVICE_PROGRESS"));
}

bool CUploadService::StartAudit()
{
    return StartTransferAudit(m_environment, _bstr_t(u"Upload started."), KR70_POSITION(u"CUploadService::StartAudit"));
}

void CUploadService::StopAudit(bool result, bool aborted)
{
    StopTransferAudit(m_environment,
                      aborted  ? _bstr_t(u"Upload aborted. Before image was applied.")
                      : result ? _bstr_t(u"Upload finished.")
                               : _bstr_t(u"Error during Upload. Before image was applied."),
                      KR70_POSITION(u"CUploadService::StopAudit"));
}

void CUploadService::SaveBeforeImage()
{
    // The data set itself (the main buffer), not the working copy: a value
    // the user types while the upload runs is no part of what an abort or a
    // failure restores.
    Threading::CAutoLock lock(m_environment.parameters->GetLock());
    m_beforeImage.CopyFrom(*m_environment.parameters->GetCurrentMemory()->GetBuffer(false));
}

void CUploadService::ApplyBeforeImage()
{
    Threading::CAutoLock lock(m_environment.parameters->GetLock());
    IVirtualMemory* memory = m_environment.parameters->GetCurrentMemory();
    IParameterBufferAdministration* administration = memory->GetBufferAdministration();
    administration->ImportBuffer(m_beforeImage);
    memory->EvaluateRelations();
    administration->CommitWholeWorkingCopy();
    administration->ResetModified();
}

void CUploadService::HandleAbort()
{
    ShowProgress(100);
    m_abort.store(false);
    ApplyBeforeImage();
}

bool CUploadService::PerformUploadFromDevice(bool& aborted)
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
        bool imageTaken = false;
        CBaseException failure;
        try
        {
            m_sleep(kStartPause);
            m_pPreviousMemory = m_environment.parameters->GetCurrentMemory();
            m_environment.parameters->SelectMemoryById(kMemoryOffline);
            SaveBeforeImage();
            imageTaken = true;
            Transfer();
            if (m_abort.load())
            {
                aborted = true;
                HandleAbort();
                result = false;
            }
            else
            {
                ShowProgress(100);
                m_environment.status->SetDataSetState(DataSetState_allDataLoaded);
            }
        }
        KR70_CATCH_CAPTURE(failure, u"CUploadService::PerformUploadFromDevice")
        if (failure.IsSet())
        {
            // Only an image of this run may go back into the memory.
            if (imageTaken)
            {
                try
                {
                    ApplyBeforeImage();
                }
                KR70_CATCH_LOG(_bstr_t(u""), u"CUploadService::PerformUploadFromDevice")
            }
            result = false;
        }
        if (m_pPreviousMemory != nullptr)
            m_environment.parameters->SelectMemory(m_pPreviousMemory);
        if (!aborted && m_environment.persistence != nullptr)
        {
            m_environment.persistence->SetDirty();
            m_environment.persistence->RequestSaveIfDirty();
        }
    }

    if (started)
        StopAudit(result, aborted);
    return result;
}

void CUploadService::Transfer()
{
    UploadParameters();
}

void CUploadService::ReadParameterAt(size_t index, const WCHAR* position)
{
    const ULONG id = m_transferOrder[index];
    CBaseException failure;
    try
    {
        m_environment.communication->ReadParameter(id);
    }
    KR70_CATCH_CAPTURE(failure, position)
    if (!failure.IsSet())
        return;
    INameLookup* lookup = m_environment.commonServices->GetNameLookup();
    const _bstr_t text = FormatText(GetText(_bstr_t(u"UPLOAD_SERVICE_ERROR_READING_PARAM")),
                                    {lookup != nullptr ? lookup->GetNameForID(id) : _bstr_t(u""), id});
    if (IDeviceModelLogger* logger = m_environment.commonServices->GetLogger())
        logger->Log(0, _bstr_t(u"Error during upload"), text);
    failure.Rethrow(_bstr_t(position));
}

void CUploadService::UploadParameters()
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
        ReadParameterAt(i, u"CUploadService::UploadParameters");
        ShowProgress(Percent(i, n));
    }
}

CHartUploadService::~CHartUploadService() = default;

void CHartUploadService::AddCommandIdentifier(CCommandIdentifier* identifier)
{
    m_commands.emplace_back(identifier);
}

void CHartUploadService::Transfer()
{
    const size_t parameters = m_transferOrder.size();
    const size_t commands = m_commands.size();
    ProcessParameterList(parameters, parameters + commands);
    ProcessCommandList(commands, parameters + commands);
}

void CHartUploadService::ProcessParameterList(size_t parameterCount, size_t total)
{
    if (parameterCount == 0)
    {
        ShowProgress(50);
        return;
    }
    for (size_t i = 0; i < parameterCount; ++i)
    {
        if (IsAbortRequested())
            return;
        ReadParameterAt(i, u"CHartUploadService::ProcessParameterList");
        ShowProgress(Percent(i, total));
    }
}

void CHartUploadService::ProcessCommandList(size_t commandCount, size_t total)
{
    if (commandCount == 0)
    {
        ShowProgress(99);
        return;
    }
    for (size_t i = 0; i < commandCount; ++i)
    {
        if (IsAbortRequested())
            return;
        const CCommandIdentifier& identifier = *m_commands[i];
        CBaseException failure;
        try
        {
            auto* hart = dynamic_cast<CHARTCommunicationService*>(m_environment.communication);
            if (hart == nullptr)
                throw std::runtime_error("The communication service is not a HART service");
            hart->ExecuteCommand(identifier);
        }
        KR70_CATCH_CAPTURE(failure, u"CHartUploadService::ProcessCommandList")
        if (failure.IsSet())
        {
            INameLookup* lookup = m_environment.commonServices->GetNameLookup();
            const _bstr_t text = FormatText(
                _bstr_t(u"Error executing the read command '%s' with command number:\t%d, transaction number:\t%d."),
                {lookup != nullptr ? lookup->GetNameForID(identifier.m_commandNumber + 30000) : _bstr_t(u""),
                 static_cast<LONG>(identifier.m_commandNumber), static_cast<LONG>(identifier.m_transactionNumber)});
            if (IDeviceModelLogger* logger = m_environment.commonServices->GetLogger())
                logger->Log(0, _bstr_t(u"Error during upload"), text);
            failure.Rethrow(KR70_POSITION(u"CHartUploadService::ProcessCommandList"));
        }
        ShowProgress(Percent(m_transferOrder.size() + i, total));
    }
}
