/*
 * Decides whether an online request may reach the device and keeps the verdict in one atomic
 * state. DeviceReady takes the full path: MayRun filters, EnsureIdentity calls CheckIdentity from
 * the untested state alone and then has the online data set built, and the state read last is the
 * answer. After a failed check, requests are refused without a new check until the state is reset.
 */
#include "Dtm/CoreImpl/OnlineActions.h"

#include "Contracts/ControlNotifications.h"
#include "Contracts/UiKinds.h"
#include "Dtm/CoreImpl/CoreParts.h"
#include "Dtm/DeviceModel/IDeviceModel.h"
#include "Dtm/DeviceModel/IIdentificationService.h"
#include "Dtm/DeviceModel/IOnlineConsistencyService.h"
#include "Dtm/Frame/IContainerServices.h"
#include "Dtm/Frame/IControlNotification.h"
#include "Dtm/Frame/IFrameRelationState.h"
#include "Dtm/Frame/UserDialog.h"
#include "Dtm/HART/IHartAccess.h"
#include "Framework/LanguageSupport.h"

using CoreParts::Service;

bool COnlineActions::IdentityCheckNeeded()
{
    // Either way the exchange leaves the value it found in `state`: failed (2) becomes untested
    // and answers true, untested (0) answers true, confirmed (1) answers false. As one atomic step
    // it cannot overwrite a confirmation stored meanwhile.
    LONG state = IdentityFailed;
    m_identity.compare_exchange_strong(state, IdentityNotTested);
    return state != IdentityConfirmed;
}

bool COnlineActions::MayRun(LONG uiKind)
{
    return m_model != nullptr && CoreParts::IsOnlineKind(uiKind) && m_relation.IsCommunicationSet();
}

void COnlineActions::CheckIdentity()
{
    m_controls.Notify(_bstr_t(kOnlineControlProgId), NotifyIdentityCheckStarted, _bstr_t(u""));

    IIdentificationService* identification = Service(m_model, &IDeviceModel::GetIdentificationService);
    // A missing identification service counts as a failed check.
    if (identification != nullptr && identification->IsExpectedDeviceTypeConnected())
    {
        m_identity = IdentityConfirmed;
        m_controls.Notify(_bstr_t(kOnlineControlProgId), NotifyIdentityCheckResult, _bstr_t(u"1"));
        return;
    }
    m_controls.Notify(_bstr_t(kOnlineControlProgId), NotifyIdentityCheckResult, _bstr_t(u"2"));
    m_identity = IdentityFailed;
    CUserDialog(&m_container)
        .ShowDialog(MessageType_messageStop, GetText(_bstr_t(u"DTMCOREIMPL_DEVICE_IDENTITY_DLG_TITLE")),
                    GetText(_bstr_t(u"DTMCOREIMPL_DEVICE_IDENTITY_DLG_ERROR_MSG")));
    CloseConnection(m_hartAccess);
}

void COnlineActions::EnsureIdentity()
{
    if (m_identity.load() == IdentityNotTested)
        CheckIdentity();

    IOnlineConsistencyService* consistency = Service(m_model, &IDeviceModel::GetOnlineConsistencyService);
    if (consistency != nullptr && m_identity.load() == IdentityConfirmed && !consistency->IsActive())
    {
        // Built once after the first confirmed check; tested again after a failure.
        if (!consistency->CreateConsistentOnlineDataSet())
            m_identity = IdentityNotTested;
    }
}

bool COnlineActions::DeviceReady(LONG uiKind)
{
    if (!MayRun(uiKind))
        return false;
    EnsureIdentity();
    // Read afresh: a failed build has put a confirmed state back to untested, which answers false.
    return m_identity.load() == IdentityConfirmed;
}

void COnlineActions::CloseConnection(IHartAccess* hartAccess)
{
    if (hartAccess == nullptr)
        return;
    try
    {
        if (hartAccess->IsConnected())
            hartAccess->Disconnect();
    }
    catch (...)
    {
        // Also reached when IsConnected itself throws.
        hartAccess->Abort();
    }
}
