/*
 * Runs the fixed sequence around a device transfer and leaves the variable parts to virtual hooks.
 * Once the device check has passed, Run selects the offline memory, calls BeforeTransfer and
 * Transfer, then OnAborted or OnFailed where needed, and finally Persist. The atomic abort flag
 * links the requesting thread to the run: the loops only read it, and Run clears it after Transfer
 * has returned. StartRun therefore has to come before the run, not during it.
 */
#include "DeviceModel/Hart/TransferServiceBase.h"

#include "Common/FdtEnumConverter.h"
#include "Contracts/UiKinds.h"
#include "DeviceModel/Parameters/ICommonServices.h"
#include "DeviceModel/Parameters/INameLookup.h"
#include "Dtm/DeviceModel/IParameterBufferAdministration.h"
#include "Dtm/DeviceModel/IParameters.h"
#include "Dtm/DeviceModel/IVirtualMemory.h"
#include "Dtm/Frame/IDTMStatus.h"
#include "Framework/CatchChain.h"
#include "Framework/DeviceModelLogger.h"
#include "Contracts/FrameworkInterfaces.h"

#include <cmath>

namespace
{
constexpr DWORD kStartPause = 20;
} // namespace

CTransferServiceBase::CTransferServiceBase(const CUpDownLoadEnvironment& environment, const Texts& texts)
    : m_environment(environment), m_texts(texts)
{
}

CTransferServiceBase::~CTransferServiceBase() = default;

void CTransferServiceBase::StartRun(const _bstr_t& invokeId)
{
    m_invokeId = invokeId;
    m_abort.store(false);
}

IParameterBufferAdministration* CTransferServiceBase::UnappliedEdits() const
{
    IVirtualMemory* offline = m_environment.parameters->GetMemoryById(kMemoryOffline);
    IParameterBufferAdministration* administration = offline->GetBufferAdministration();
    return administration != nullptr && administration->IsEditModified() ? administration : nullptr;
}

void CTransferServiceBase::ShowProgress(USHORT percent)
{
    SignalTransferProgress(m_environment, _bstr_t(m_texts.progressKey), percent);
}

USHORT CTransferServiceBase::Percent(size_t done, size_t total)
{
    // Truncates, so 2 of 3 gives 66. The total must be above 0, because the quotient is undefined
    // otherwise.
    return static_cast<USHORT>(std::trunc(static_cast<double>(done) / static_cast<double>(total) * 100.0));
}

void CTransferServiceBase::ForEachParameter(size_t total, const std::function<void(size_t index)>& step)
{
    const size_t n = m_transferOrder.size();
    if (n == 0)
    {
        ShowProgress(50);
        return;
    }
    for (size_t i = 0; i < n; ++i)
    {
        // Reads the flag without clearing it, so that Run still finds it set and takes the abort
        // path.
        if (m_abort.load())
            return;
        step(i);
        // Reports the index of the step just done, not the count: four steps of four show 0, 25,
        // 50 and 75. Run itself shows 100 at the end.
        ShowProgress(Percent(i, total));
    }
}

void CTransferServiceBase::LogStepFailure(const _bstr_t& heading, const _bstr_t& text) const
{
    if (IDeviceModelLogger* logger = m_environment.commonServices->GetLogger())
        logger->Log(0, heading, text);
}

_bstr_t CTransferServiceBase::ParameterName(ULONG id) const
{
    INameLookup* lookup = m_environment.commonServices->GetNameLookup();
    return lookup != nullptr ? lookup->GetNameForID(id) : _bstr_t(u"");
}

bool CTransferServiceBase::CheckDevice()
{
    return CheckTransferDevice(m_environment, _bstr_t(m_texts.progressKey));
}

_bstr_t CTransferServiceBase::EndText(bool result, bool aborted) const
{
    return _bstr_t(aborted ? m_texts.aborted : result ? m_texts.finished : m_texts.failed);
}

bool CTransferServiceBase::Run(bool& aborted)
{
    aborted = false;
    bool result = true;
    ShowProgress(0);
    const bool started =
        StartTransferAudit(m_environment, _bstr_t(m_texts.started), KR70_POSITION(m_texts.startPosition));

    if (!CheckDevice())
    {
        result = false;
    }
    else
    {
        // Stays null until the current memory has been read, so a failure during the pause
        // restores nothing.
        IVirtualMemory* previous = nullptr;
        CBaseException failure;
        try
        {
            m_sleep(kStartPause);
            previous = m_environment.parameters->GetCurrentMemory();
            m_environment.parameters->SelectMemoryById(kMemoryOffline);
            BeforeTransfer();
            Transfer();
            // Reads and clears in one atomic step. An abort that arrives during the last step
            // still counts, even though every step was carried out.
            if (m_abort.exchange(false))
            {
                aborted = true;
                result = false;
                OnAborted();
            }
            else
            {
                ShowProgress(100);
                m_environment.status->SetDataSetState(DataSetState_allDataLoaded);
            }
        }
        // Also catches a throw from OnAborted. OnFailed then runs as well, and aborted stays true
        // for Persist and the end text.
        KR70_CATCH_CAPTURE(failure, m_texts.runPosition)
        if (failure.IsSet())
        {
            result = false;
            OnFailed();
        }
        // Comes after the hooks because they may still work on the current memory, which has to be
        // the offline one until then.
        if (previous != nullptr)
            m_environment.parameters->SelectMemory(previous);
        Persist(aborted);
    }

    if (started)
        StopTransferAudit(m_environment, EndText(result, aborted), KR70_POSITION(m_texts.stopPosition));
    return result;
}
