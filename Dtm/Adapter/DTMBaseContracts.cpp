// CDTMBase: the contracts it forwards to its delegate (IDTMNotification,
// IContainerServices, IDTMStatus, IFdtInterfaceAccess), the channel
// administration, the views it gives the channels and the parameter document,
// and the defaults of the device-specific hooks (IDTMBaseCallback).
//
// Without a delegate (before Initialize, after Terminate) the signals do
// nothing, the container requests that never fail answer their refusal, the
// frame-interface getters answer null, and everything else throws
// CBaseException 528, which the callers' catch chains turn into their
// failure answer.
#include "Dtm/Adapter/DTMBase.h"

#include "Dtm/Channels/Channel.h"
#include "Dtm/FrameRelation/DTMBaseImpl.h"
#include "Framework/BaseException.h"
#include "Platform/AtlCom.h"

namespace
{
const WCHAR* const kDefaultTag = u"_tag_not_available";
} // namespace

// ---- IDTMNotification ----

void CDTMBase::SignalParameterChanged()
{
    if (m_pImpl)
        m_pImpl->SignalParameterChanged();
}
bool CDTMBase::SignalSaveRequest() { return m_pImpl ? m_pImpl->SignalSaveRequest() : false; }
void CDTMBase::SignalFunctionChanged()
{
    if (m_pImpl)
        m_pImpl->SignalFunctionChanged();
}
void CDTMBase::SignalFunctionFinished(_bstr_t invokeId, bool success)
{
    if (m_pImpl)
        m_pImpl->SignalFunctionFinished(invokeId, success);
}
void CDTMBase::SingalApplicationClosed(_bstr_t invokeId)
{
    if (m_pImpl)
        m_pImpl->SingalApplicationClosed(invokeId);
}
void CDTMBase::SignalPreparedToRelease()
{
    if (m_pImpl)
        m_pImpl->SignalPreparedToRelease();
}
void CDTMBase::SignalScanResponse(_bstr_t invokeId, _bstr_t responseDocument)
{
    if (m_pImpl)
        m_pImpl->SignalScanResponse(invokeId, responseDocument);
}
void CDTMBase::SignalError(_bstr_t message)
{
    if (m_pImpl)
        m_pImpl->SignalError(message);
}
void CDTMBase::SignalOnlineStateChanged(bool online)
{
    if (m_pImpl)
        m_pImpl->SignalOnlineStateChanged(online);
}
void CDTMBase::SignalPreparedToReleaseCommunication()
{
    if (m_pImpl)
        m_pImpl->SignalPreparedToReleaseCommunication();
}
void CDTMBase::SignalProgress(_bstr_t title, LONG percent, bool show)
{
    if (m_pImpl)
        m_pImpl->SignalProgress(title, percent, show);
}
void CDTMBase::SignalUploadFinished(_bstr_t invokeId, bool success)
{
    if (m_pImpl)
        m_pImpl->SignalUploadFinished(invokeId, success);
}
void CDTMBase::SignalDownloadFinished(_bstr_t invokeId, bool success)
{
    if (m_pImpl)
        m_pImpl->SignalDownloadFinished(invokeId, success);
}
void CDTMBase::SignalPrint(LONG functionId, bool check)
{
    if (m_pImpl)
        m_pImpl->SignalPrint(functionId, check);
}
bool CDTMBase::SignalAuditTrailTransaction(bool start)
{
    return m_pImpl ? m_pImpl->SignalAuditTrailTransaction(start) : false;
}
void CDTMBase::SignalAuditTrailEvent(_bstr_t eventDocument)
{
    if (m_pImpl)
        m_pImpl->SignalAuditTrailEvent(eventDocument);
}
void CDTMBase::SignalExplorerEvent1(_bstr_t first, _bstr_t second)
{
    if (m_pImpl)
        m_pImpl->SignalExplorerEvent1(first, second);
}
void CDTMBase::SignalExplorerEvent2(_bstr_t first, _bstr_t second)
{
    if (m_pImpl)
        m_pImpl->SignalExplorerEvent2(first, second);
}
void CDTMBase::SignalExplorerEvent3(_bstr_t first, _bstr_t second)
{
    if (m_pImpl)
        m_pImpl->SignalExplorerEvent3(first, second);
}

// ---- IContainerServices ----

bool CDTMBase::OpenActiveXRequest(const _bstr_t& functionCall)
{
    return m_pImpl ? m_pImpl->OpenActiveXRequest(functionCall) : false;
}
bool CDTMBase::CloseActiveXRequest(const _bstr_t& invokeId, bool decouple)
{
    return m_pImpl ? m_pImpl->CloseActiveXRequest(invokeId, decouple) : false;
}
bool CDTMBase::LockDataSet() { return m_pImpl ? m_pImpl->LockDataSet() : false; }
bool CDTMBase::UnlockDataSet() { return m_pImpl ? m_pImpl->UnlockDataSet() : false; }
IUnknownPtr CDTMBase::GetDTMForSystemTag(const _bstr_t& systemTag)
{
    return m_pImpl ? m_pImpl->GetDTMForSystemTag(systemTag) : IUnknownPtr();
}
bool CDTMBase::ReleaseDTMForSystemTag(const _bstr_t& systemTag)
{
    return m_pImpl ? m_pImpl->ReleaseDTMForSystemTag(systemTag) : false;
}
bool CDTMBase::IsProtocolRequired(const _bstr_t& childSystemTag, const _bstr_t& protocolId)
{
    return m_pImpl ? m_pImpl->IsProtocolRequired(childSystemTag, protocolId) : false;
}
void CDTMBase::GetLinkedDTMs(const _bstr_t& parentSystemTag, const _bstr_t& channelPath,
                             std::vector<_bstr_t>& systemTags)
{
    if (m_pImpl)
        m_pImpl->GetLinkedDTMs(parentSystemTag, channelPath, systemTags);
}
_bstr_t CDTMBase::UserDialog(_bstr_t userMessage)
{
    return m_pImpl ? m_pImpl->UserDialog(userMessage) : _bstr_t(u"");
}
IFdtContainerPtr CDTMBase::GetFdtContainer() { return m_pImpl ? m_pImpl->GetFdtContainer() : IFdtContainerPtr(); }
void CDTMBase::GetChildren(const _bstr_t& channelName, std::vector<_bstr_t>& systemTags)
{
    Delegate(u"CDTMBase::GetChildren").GetChildren(channelName, systemTags);
}
void CDTMBase::DeleteChild(const _bstr_t& channelName, const _bstr_t& child)
{
    Delegate(u"CDTMBase::DeleteChild").DeleteChild(channelName, child);
}
_bstr_t CDTMBase::CreateChild(const _bstr_t& channelName, const _bstr_t& child)
{
    return Delegate(u"CDTMBase::CreateChild").CreateChild(channelName, child);
}

// ---- IDTMStatus ----

void CDTMBase::SetState(DTMState newState, bool skipCheck, const _bstr_t& reason)
{
    Delegate(u"CDTMBase::SetState").SetState(newState, skipCheck, reason);
}
void CDTMBase::SetDataSetState(LONG dataSetState)
{
    Delegate(u"CDTMBase::SetDataSetState").SetDataSetState(dataSetState);
}
void CDTMBase::SetIsCommunicating(bool communicating)
{
    Delegate(u"CDTMBase::SetIsCommunicating").SetIsCommunicating(communicating);
}
DTMState CDTMBase::GetState() { return Delegate(u"CDTMBase::GetState").GetState(); }
LONG CDTMBase::GetDataSetState() { return Delegate(u"CDTMBase::GetDataSetState").GetDataSetState(); }
void CDTMBase::VerifyCondition(DTMOutgoingCondition condition)
{
    Delegate(u"CDTMBase::VerifyCondition").VerifyCondition(condition);
}
void CDTMBase::VerifyCondition(DTMCondition condition)
{
    Delegate(u"CDTMBase::VerifyCondition").VerifyCondition(condition);
}
bool CDTMBase::IsBusy() { return Delegate(u"CDTMBase::IsBusy").IsBusy(); }
void CDTMBase::SetBusy(bool busy) { Delegate(u"CDTMBase::SetBusy").SetBusy(busy); }
_bstr_t CDTMBase::GetTag() { return Delegate(u"CDTMBase::GetTag").GetTag(); }
_bstr_t CDTMBase::GetSystemTag() { return Delegate(u"CDTMBase::GetSystemTag").GetSystemTag(); }
_bstr_t CDTMBase::GetVersionInfo() { return Delegate(u"CDTMBase::GetVersionInfo").GetVersionInfo(); }
bool CDTMBase::IsPrivateDialogEnabled() { return Delegate(u"CDTMBase::IsPrivateDialogEnabled").IsPrivateDialogEnabled(); }
void CDTMBase::CanOpenPrivateDialog(bool enabled)
{
    Delegate(u"CDTMBase::CanOpenPrivateDialog").CanOpenPrivateDialog(enabled);
}
bool CDTMBase::IsFdt121() { return Delegate(u"CDTMBase::IsFdt121").IsFdt121(); }
_bstr_t CDTMBase::GetSystemGuiLabel() { return Delegate(u"CDTMBase::GetSystemGuiLabel").GetSystemGuiLabel(); }
void CDTMBase::SetSystemGuiLabel(const _bstr_t& label)
{
    Delegate(u"CDTMBase::SetSystemGuiLabel").SetSystemGuiLabel(label);
}
void CDTMBase::SetIsModifiedInDevice(bool modified)
{
    Delegate(u"CDTMBase::SetIsModifiedInDevice").SetIsModifiedInDevice(modified);
}
bool CDTMBase::IsModifiedInDevice() { return Delegate(u"CDTMBase::IsModifiedInDevice").IsModifiedInDevice(); }
_bstr_t CDTMBase::GetLanguageId() { return Delegate(u"CDTMBase::GetLanguageId").GetLanguageId(); }

// ---- IFdtInterfaceAccess ----

IFdtCommunicationPtr CDTMBase::GetFdtCommunication()
{
    return m_pImpl ? m_pImpl->GetFdtCommunication() : IFdtCommunicationPtr();
}
IDtmEventsPtr CDTMBase::GetDtmEvents() { return m_pImpl ? m_pImpl->GetDtmEvents() : IDtmEventsPtr(); }
IDtmEvents2Ptr CDTMBase::GetDtmEvents2() { return m_pImpl ? m_pImpl->GetDtmEvents2() : IDtmEvents2Ptr(); }
IDtmScanResponseEventsPtr CDTMBase::GetScanResponseEvents()
{
    return m_pImpl ? m_pImpl->GetScanResponseEvents() : IDtmScanResponseEventsPtr();
}
IDtmAuditTrailEventsPtr CDTMBase::GetDtmAuditTrailEvents()
{
    return m_pImpl ? m_pImpl->GetDtmAuditTrailEvents() : IDtmAuditTrailEventsPtr();
}

// ---- IChannelAdministration ----

void CDTMBase::AddChannel(const _bstr_t& channelId, IUnknown* channel)
{
    Delegate(u"CDTMBase::AddChannel").AddChannel(channelId, channel);
}

void CDTMBase::CreateChannel(IFdtChannelPtr& channel, LONG modes, IChannelHost* host,
                             IChannelCommunicationHandler* communicationHandler,
                             IChannelParameterHandler* parameterHandler, void* handlerContext)
{
    CComObject<CChannel>* object = nullptr;
    HRESULT hr = CComObject<CChannel>::CreateInstance(&object);
    if (FAILED(hr) || object == nullptr)
        _com_issue_error(FAILED(hr) ? hr : E_OUTOFMEMORY);
    // Held while it is set up: a failure below destroys it.
    IUnknownPtr holder(static_cast<IChannelConfiguration*>(object));

    channel = nullptr;
    IFdtChannel* fdtChannel = nullptr;
    hr = object->QueryInterface(uuidof<IFdtChannel>(), reinterpret_cast<void**>(&fdtChannel));
    if (FAILED(hr) && hr != E_NOINTERFACE)
        _com_issue_error(hr);
    if (fdtChannel != nullptr)
        channel.Attach(fdtChannel);
    object->Initialize(modes, host, communicationHandler, parameterHandler, handlerContext);
}

IFdtChannelCollectionPtr CDTMBase::GetChannelDictionary()
{
    return Delegate(u"CDTMBase::GetChannelDictionary").GetChannelDictionary();
}

void CDTMBase::RemoveAllChannels() { Delegate(u"CDTMBase::RemoveAllChannels").RemoveAllChannels(); }

// ---- Views for the channels and the parameter document ----

bool CDTMBase::CChannelDataSet::LockDataSet() { return m_owner.GetPersistenceManager()->LockDataSet(); }

void CDTMBase::CChannelDataSet::UnlockDataSet() { m_owner.GetPersistenceManager()->UnlockDataSet(); }

IRepository& CDTMBase::CChannelDataSet::GetRepository() { return m_owner.GetPersistenceManager()->GetRepository(); }

bool CDTMBase::IsDataSetDirty() { return GetPersistenceManager()->IsDirty(); }

// ---- IDTMBaseCallback defaults ----

void CDTMBase::Callback_SetLanguage(const _bstr_t& /*languageId*/) {}
bool CDTMBase::Callback_IsDeviceTypeSupported(CDeviceType& /*deviceType*/) { return false; }
_bstr_t CDTMBase::Callback_GetVersionInfo() { return _bstr_t(u""); }
void CDTMBase::Callback_FillInformationDocument(CDTMInformationDocumentImpl& /*document*/) {}
_bstr_t CDTMBase::Callback_GetInformationXML() { return _bstr_t(u""); }
void CDTMBase::Callback_GetClassID(CLSID& classId) { classId = GUID_NULL; }
void CDTMBase::Callback_InitializeDTM(CDeviceType& /*deviceType*/) {}
_bstr_t CDTMBase::Callback_GetTag() { return _bstr_t(kDefaultTag); }
bool CDTMBase::Callback_SetCommunication() { return true; }
bool CDTMBase::Callback_PrepareToReleaseCommunication(bool& /*asynchronous*/) { return true; }
bool CDTMBase::Callback_ReleaseCommunication() { return true; }
bool CDTMBase::Callback_PrepareToRelease() { return true; }
bool CDTMBase::Callback_PrepareToDelete() { return true; }
bool CDTMBase::Callback_ExecuteFunction(LONG /*functionId*/, const _bstr_t& /*invokeId*/, _bstr_t& /*text*/,
                                        bool& handled)
{
    handled = false;
    return false;
}
void CDTMBase::Callback_FillParameterDocument(CDTMParameterDocumentImpl& /*document*/) {}
bool CDTMBase::Callback_SetParameters(CDTMParameterDocumentImpl& /*document*/) { return false; }
void CDTMBase::Callback_OnStatusEvent(LONG /*eventId*/) {}
void CDTMBase::Callback_PrepareFunctionsDocument(IXMLDOMDocument2Ptr /*document*/, EOperationPhase /*phase*/) {}
void CDTMBase::Callback_GetItem(const _bstr_t& /*name*/, _variant_t& /*value*/) {}
bool CDTMBase::Callback_SetItem(const _bstr_t& /*name*/, const _variant_t& /*value*/) { return true; }
void CDTMBase::Callback_OnChildParameterChanged(const _bstr_t& /*text*/) {}
_bstr_t CDTMBase::Callback_GetDeviceIdentificationInformation(CDeviceType& /*deviceType*/,
                                                              const _bstr_t& /*protocolId*/)
{
    return _bstr_t(u"");
}
