// CDTMBase: the frame relation's contracts it hands out (its delegate's, or
// the detached ones without a delegate), the channel administration, the
// views it gives the channels and the parameter document, and the defaults
// of the device-specific hooks (IDTMBaseCallback).
#include "Dtm/Adapter/DTMBase.h"

#include "Dtm/Channels/Channel.h"
#include "Dtm/FrameRelation/DTMBaseImpl.h"
#include "Framework/BaseException.h"
#include "Platform/AtlCom.h"

namespace
{
const WCHAR* const kDefaultTag = u"_tag_not_available";
} // namespace

// ---- The frame relation's contracts ----

IDTMNotification& CDTMBase::Notification() noexcept { return m_relation.Current<IDTMNotification>(); }
IContainerServices& CDTMBase::Container() noexcept { return m_relation.Current<IContainerServices>(); }
IDTMStatus& CDTMBase::Status() noexcept { return m_relation.Current<IDTMStatus>(); }
IFdtInterfaceAccess& CDTMBase::FrameInterfaces() noexcept { return m_relation.Current<IFdtInterfaceAccess>(); }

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
