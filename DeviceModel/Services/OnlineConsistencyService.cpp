/*
 * Runs one pass over the online memory's parameters and reports its course to the frame and the
 * controls. CreateConsistentOnlineDataSet picks the ids, lets the communication optimizer thin
 * them out when there is one, and hands them to ReadParameters. A cancel travels back as an
 * exception that ends the loop and is turned into a false result. The atomic flags are what Cancel
 * and the running loop share.
 */
#include "DeviceModel/Services/OnlineConsistencyService.h"

#include "Dtm/DeviceModel/ICommunication.h"
#include "Dtm/DeviceModel/ICommunicationOptimizer.h"
#include "Dtm/DeviceModel/IParameterBufferAdministration.h"
#include "Dtm/DeviceModel/IVirtualMemory.h"
#include "Dtm/Frame/IControlNotification.h"
#include "Framework/BaseException.h"
#include "Framework/IDTMNotification.h"
#include "Contracts/ControlNotifications.h"

#include <string>

COnlineConsistencyService::COnlineConsistencyService(ICommunication* communication, IVirtualMemory* onlineMemory,
                                                     IDTMNotification* core, IControlNotification* uiManager)
    : m_pCommunication(communication), m_pCore(core), m_pUIManager(uiManager), m_pOnlineMemory(onlineMemory)
{
}

COnlineConsistencyService::~COnlineConsistencyService() = default;

bool COnlineConsistencyService::CreateConsistentOnlineDataSet()
{
    Progress(0, true);
    Notify(NotifyConsistencyStarted, _bstr_t(u""));
    Notify(NotifyConsistencyProgress, _bstr_t(u"0"));

    m_endedByCancel = false;
    // The subset mode is read here only, so a change during a run counts from the next one.
    m_ids = m_subsetMode == 0 ? m_pOnlineMemory->GetParameterIdsWithRelations()
                              : m_pOnlineMemory->GetReadableParameterIds();
    ICommunicationOptimizer* optimizer = nullptr;
    bool result = false;
    try
    {
        optimizer = m_pCommunication->GetCommunicationOptimizer();
        if (optimizer != nullptr)
        {
            std::list<ULONG> filtered;
            for (ULONG id : m_ids)
            {
                // Insert follows the question for each id, so the optimizer is asked about an id
                // with the earlier accepted ones already inserted.
                if (optimizer->ReadCommandBringsNew(id))
                {
                    optimizer->Insert(id);
                    filtered.push_back(id);
                }
            }
            // The total stays the unfiltered count: with 10 of 40 ids left, the loop ends at 25
            // percent and the closing notification jumps to 100.
            ReadParameters(filtered, static_cast<ULONG>(m_ids.size()));
        }
        else
            ReadParameters(m_ids, static_cast<ULONG>(m_ids.size()));
        m_pOnlineMemory->EvaluateRelations();
        if (IParameterBufferAdministration* buffers = m_pOnlineMemory->GetBufferAdministration())
            buffers->CommitWholeWorkingCopy();
        result = true;
    }
    catch (...)
    {
        result = false;
    }

    // The pointer is still null when there is no optimizer or fetching it threw.
    if (!result && optimizer != nullptr)
        optimizer->Clear();
    m_active = result;

    Notify(NotifyConsistencyProgress, _bstr_t(u"100"));
    Progress(100, true);
    // The pending flag is tested too, so a read that fails while a cancel waits is reported as
    // canceled.
    Notify(NotifyConsistencyFinished,
           _bstr_t(result ? u"success" : (m_endedByCancel || m_cancelRequested ? u"canceled" : u"error")));
    Progress(100, false);
    return result;
}

void COnlineConsistencyService::ReadParameters(const std::list<ULONG>& ids, ULONG total)
{
    short counter = 0;
    for (ULONG id : ids)
    {
        // The exchange takes the request back as it is seen, so one cancel stops one run.
        if (m_cancelRequested.exchange(false))
        {
            Deactivate();
            m_endedByCancel = true;
            throw CBaseException(KR70_POSITION(u"COnlineConsistencyService::ReadParameters"),
                                 _bstr_t(u"Online Consistency Aborted"), _bstr_t(u""));
        }
        m_pCommunication->ReadParameter(id);
        ++counter;
        // Dividing as double keeps the fraction until the cast cuts it: 3 of 8 gives 37. An empty
        // list never gets here, so the total is not zero.
        const LONG percent = static_cast<LONG>(static_cast<double>(counter) / static_cast<double>(total) * 100.0);
        Progress(percent, true);
        Notify(NotifyConsistencyProgress, _bstr_t(std::to_string(static_cast<ULONG>(percent)).c_str()));
    }
}

bool COnlineConsistencyService::IsActive()
{
    return m_active;
}

void COnlineConsistencyService::Deactivate()
{
    m_active = false;
}

void COnlineConsistencyService::Activate()
{
    m_active = true;
}

void COnlineConsistencyService::Cancel()
{
    m_cancelRequested = true;
    Deactivate();
}

ULONG COnlineConsistencyService::GetSubsetMode()
{
    return m_subsetMode;
}

void COnlineConsistencyService::SetSubsetMode(ULONG mode)
{
    m_subsetMode = mode;
}

void COnlineConsistencyService::Progress(LONG percent, bool show)
{
    if (m_pCore != nullptr)
        m_pCore->SignalProgress(_bstr_t(u""), percent, show);
}

void COnlineConsistencyService::Notify(LONG id, const _bstr_t& text)
{
    if (m_pUIManager != nullptr)
        m_pUIManager->NotifyAll(id, text);
}
