// CDtmChannels: the channel collection, the channel objects and their host.
#include "Dtm/Adapter/DtmChannels.h"

#include "Dtm/Adapter/PartCall.h"
#include "Dtm/Channels/Channel.h"
#include "Dtm/Core/PersistenceManager.h"
#include "Dtm/Frame/ILogSource.h"
#include "Framework/CatchChain.h"
#include "Contracts/FrameworkInterfaces.h"
#include "Platform/AtlCom.h"

namespace
{
// The collection's administration interface; null without a collection or
// when it answers none.
IChannelDictionaryPtr Administration(const IFdtChannelCollectionPtr& collection)
{
    IChannelDictionaryPtr administration;
    if (!collection)
        return administration;
    IChannelDictionary* raw = nullptr;
    if (SUCCEEDED(collection->QueryInterface(uuidof<IChannelDictionary>(), reinterpret_cast<void**>(&raw))) &&
        raw != nullptr)
        administration.Attach(raw);
    return administration;
}
} // namespace

CDtmChannels::CDtmChannels(ILogSource& log, const Threading::ThreadContextPtr& texts, IDTMStatus& status,
                           IDTMNotification& signals, IContainerServices& container, Collection collection,
                           PersistenceManager persistence)
    : m_log(log), m_texts(texts), m_status(status), m_signals(signals), m_container(container),
      m_collection(std::move(collection)), m_persistence(std::move(persistence))
{
}

HRESULT CDtmChannels::GetChannels(IFdtChannelCollection** channels)
{
    return ServePartCall(m_log, m_texts, KR70_POSITION(u"CDtmChannels::GetChannels"), S_OK, [&] {
        if (channels == nullptr)
            return E_POINTER;
        *channels = nullptr;
        IFdtChannelCollectionPtr collection;
        try
        {
            m_status.VerifyCondition(DTMCondition_IDtmChannel);
            collection = GetChannelDictionary();
        }
        KR70_CATCH_LOG(m_log.LogSource(), u"CDtmChannels::GetChannels")
        // The caller owns the reference.
        *channels = collection.Detach();
        return S_OK;
    });
}

void CDtmChannels::AddChannel(const _bstr_t& channelId, IUnknown* channel)
{
    IChannelDictionaryPtr administration = Administration(m_collection());
    if (!administration)
        return;
    if (channel != nullptr)
    {
        IChannelConfiguration* configuration = nullptr;
        if (SUCCEEDED(
                channel->QueryInterface(uuidof<IChannelConfiguration>(), reinterpret_cast<void**>(&configuration))) &&
            configuration != nullptr)
        {
            configuration->SetChannelId(channelId);
            configuration->Release();
        }
    }
    administration->Add(channelId, channel);
}

void CDtmChannels::CreateChannel(IFdtChannelPtr& channel, LONG modes, IChannelHost* host,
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
    m_made.emplace_back(holder, object);
}

IFdtChannelCollectionPtr CDtmChannels::GetChannelDictionary() { return m_collection(); }

void CDtmChannels::RemoveAllChannels()
{
    if (IChannelDictionaryPtr administration = Administration(m_collection()))
        administration->RemoveAll();
    m_made.clear();
}

void CDtmChannels::DetachChannels() noexcept
{
    // Taken out first: a channel's release may call back into the DTM.
    std::vector<std::pair<IUnknownPtr, CChannel*>> made;
    made.swap(m_made);
    for (auto& [reference, channel] : made)
        channel->Detach();
}

bool CDtmChannels::CDataSet::LockDataSet() { return m_persistence().LockDataSet(); }

void CDtmChannels::CDataSet::UnlockDataSet() { m_persistence().UnlockDataSet(); }

IRepository& CDtmChannels::CDataSet::GetRepository() { return m_persistence().GetRepository(); }
