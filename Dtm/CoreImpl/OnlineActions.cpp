#include "Dtm/CoreImpl/OnlineActions.h"

#include "Common/StringUtilities.h"
#include "Contracts/ControlNotifications.h"
#include "Contracts/UiKinds.h"
#include "Dtm/CoreImpl/DeviceModelFactory.h"
#include "Dtm/CoreImpl/DtmServices.h"
#include "Dtm/DeviceModel/IDeviceModel.h"
#include "Dtm/DeviceModel/IIdentificationService.h"
#include "Dtm/DeviceModel/ILayoutDescriptionWriter.h"
#include "Dtm/DeviceModel/IOnlineConsistencyService.h"
#include "Dtm/DeviceModel/IUIService.h"
#include "Dtm/Frame/DTMStateMachine.h"
#include "Dtm/Frame/UserDialog.h"
#include "Dtm/HART/IHartAccess.h"
#include "Dtm/UIManager/UIManager.h"
#include "Framework/IDTMNotification.h"
#include "Framework/LanguageSupport.h"
#include "Framework/XMLLoaderImpl.h"

using CoreParts::Service;

namespace
{
// The text from which the device methods' pages start (tabs between the elements).
constexpr WCHAR kMethodPageTemplate[] = u"<MethodPage>\t<UILayoutDescription>\t</UILayoutDescription>\t<ControlData>\t"
                                        u"</ControlData>\t<Response>\t</Response></MethodPage>";
} // namespace

bool COnlineActions::IdentityCheckNeeded()
{
    LONG state = IdentityFailed;
    m_identity.compare_exchange_strong(state, IdentityNotTested);
    return state != IdentityConfirmed;
}

bool COnlineActions::MayRun(LONG uiKind)
{
    return m_model != nullptr && CoreParts::IsOnlineKind(uiKind) && m_dtm.StateMachine().IsCommunicationSet();
}

void COnlineActions::CheckIdentity()
{
    CUIManager& controls = m_dtm.Controls();
    controls.Notify(_bstr_t(kOnlineControlProgId), NotifyIdentityCheckStarted, _bstr_t(u""));

    IIdentificationService* identification = Service(m_model, &IDeviceModel::GetIdentificationService);
    if (identification != nullptr && identification->IsExpectedDeviceTypeConnected())
    {
        m_identity = IdentityConfirmed;
        controls.Notify(_bstr_t(kOnlineControlProgId), NotifyIdentityCheckResult, _bstr_t(u"1"));
        return;
    }
    controls.Notify(_bstr_t(kOnlineControlProgId), NotifyIdentityCheckResult, _bstr_t(u"2"));
    m_identity = IdentityFailed;
    CUserDialog(&m_dtm.Container())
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
    return m_identity.load() == IdentityConfirmed;
}

void COnlineActions::RunEditAction(LONG uiKind, bool preEdit, const _bstr_t& listOfControls, ULONG parameterId)
{
    const WCHAR* disconnected = preEdit ? u"PREEDIT_ACTION_DEVICE_DISCONNECT" : u"POSTEDIT_ACTION_DEVICE_DISCONNECT";
    try
    {
        IIdentificationService* identification = Service(m_model, &IDeviceModel::GetIdentificationService);
        if (identification == nullptr || !identification->IsExpectedDeviceTypeConnected())
            m_dtm.Frame().SignalError(GetText(_bstr_t(disconnected)));
        else if (IUIService* ui = m_model->GetUIService())
        {
            if (preEdit)
                ui->ExecutePreEditActions(uiKind, listOfControls);
            else
                ui->ExecutePostEditAction(uiKind, parameterId);
        }
    }
    catch (...)
    {
        // The controls leave their edit-action page in every case.
        m_dtm.Controls().NotifyAll(NotifyEditActionEnd, _bstr_t(u""));
        throw;
    }
    m_dtm.Controls().NotifyAll(NotifyEditActionEnd, _bstr_t(u""));
}

void COnlineActions::ShowEditActionPage(bool shown)
{
    if (shown)
        m_dtm.Controls().NotifyAll(NotifyEditActionPage, BuildEditActionPage());
    else
        m_dtm.Controls().NotifyAll(NotifyEditActionEnd, _bstr_t(u""));
}

_bstr_t COnlineActions::BuildEditActionPage()
{
    IXMLDOMDocument2Ptr page = GetXMLLoader()->LoadFromString(_bstr_t(kMethodPageTemplate), false);
    IDeviceModelFactory* factory = GetDeviceModelFactory();
    std::unique_ptr<ILayoutDescriptionWriter> writer =
        factory != nullptr ? factory->CreateLayoutDescriptionWriter(page) : nullptr;
    if (!writer)
        return page->Getxml();
    writer->AddGenericView(1, 0, false, 0);
    writer->AddCaptionControl(1, CStringUtilities::Trim(GetText(_bstr_t(u"DTMCOREIMPL_EDITACTION_RUN"))));
    return writer->GetXML();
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
        hartAccess->Abort();
    }
}
