// CDTMBase: the channel administration, the views it gives the channels and
// the parameter document.
#include "Dtm/Adapter/DTMBase.h"

#include "Dtm/Channels/Channel.h"
#include "Dtm/FrameRelation/DTMBaseImpl.h"
#include "Framework/BaseException.h"
#include "Platform/AtlCom.h"

// ---- IChannelAdministration ----

void CDTMBase::AddChannel(const _bstr_t& channelId, IUnknown* channel)
{
    // Delegate throws ErrorClassNotInitialized before Initialize and after Terminate, so a channel
    // can be added only while the delegate lives.
    Delegate(u"CDTMBase::AddChannel").AddChannel(channelId, channel);
}

// Needs no delegate, unlike its neighbours, and does not register the channel: that takes a
// separate AddChannel.
void CDTMBase::CreateChannel(IFdtChannelPtr& channel, LONG modes, IChannelHost* host,
                             IChannelCommunicationHandler* communicationHandler,
                             IChannelParameterHandler* parameterHandler, void* handlerContext)
{
    CComObject<CChannel>* object = nullptr;
    // CreateInstance returns the object with a reference count of zero; the holder below takes the
    // first reference.
    HRESULT hr = CComObject<CChannel>::CreateInstance(&object);
    if (FAILED(hr) || object == nullptr)
        _com_issue_error(FAILED(hr) ? hr : E_OUTOFMEMORY);
    // Held while it is set up: a failure below destroys it.
    IUnknownPtr holder(static_cast<IChannelConfiguration*>(object));

    channel = nullptr;
    IFdtChannel* fdtChannel = nullptr;
    hr = object->QueryInterface(uuidof<IFdtChannel>(), reinterpret_cast<void**>(&fdtChannel));
    // E_NOINTERFACE is tolerated: the caller's pointer stays null and the set-up still runs. Other
    // failures throw.
    if (FAILED(hr) && hr != E_NOINTERFACE)
        _com_issue_error(hr);
    // Attach takes over the reference QueryInterface added; a plain assignment would add a second
    // one and leak the object.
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

// The manager is fetched anew on each call, so without a delegate this throws.
void CDTMBase::CChannelDataSet::UnlockDataSet() { m_owner.GetPersistenceManager()->UnlockDataSet(); }

IRepository& CDTMBase::CChannelDataSet::GetRepository() { return m_owner.GetPersistenceManager()->GetRepository(); }

// Without a delegate this throws rather than answering false.
bool CDTMBase::IsDataSetDirty() { return GetPersistenceManager()->IsDirty(); }
