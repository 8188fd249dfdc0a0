// CDtmChannels: the channel collection, the channel objects and their host.
#include "Dtm/Adapter/DtmChannels.h"

#include "Dtm/Channels/ChildTopology.h"

#include "Dtm/Adapter/PartCall.h"
#include "Dtm/Channels/Channel.h"
#include "Dtm/Core/PersistenceManager.h"
#include "Dtm/Frame/ILogSource.h"
#include "Framework/BaseException.h"
#include "Framework/CatchChain.h"
#include "Contracts/FrameworkInterfaces.h"
#include "Platform/AtlCom.h"

#include <algorithm>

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

// The channel under the key (a one-based position or an id) with a reference;
// null when there is none.
IFdtChannelPtr ItemAt(IFdtChannelCollection& collection, const _variant_t& key)
{
    IFdtChannel* item = nullptr;
    IFdtChannelPtr held;
    if (SUCCEEDED(collection.Item(key, &item)) && item != nullptr)
        held.Attach(item);
    return held;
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
    const IFdtChannelCollectionPtr collection = m_collection();
    IChannelDictionaryPtr administration = Administration(collection);
    if (!administration)
        return;
    if (channel != nullptr)
    {
        // Outside the lock: the id is stored in the DTM's data set.
        IChannelConfiguration* configuration = nullptr;
        if (SUCCEEDED(
                channel->QueryInterface(uuidof<IChannelConfiguration>(), reinterpret_cast<void**>(&configuration))) &&
            configuration != nullptr)
        {
            configuration->SetChannelId(channelId);
            configuration->Release();
        }
    }
    Threading::CMutexLock guard(m_lock);
    // A channel added later comes after those set aside, as it would have.
    MakeSetAside(collection);
    administration->Add(channelId, channel);
}

void CDtmChannels::CreateChannel(IFdtChannelPtr& channel, LONG modes, IChannelHost* host,
                                 IChannelCommunicationHandler* communicationHandler,
                                 IChannelParameterHandler* parameterHandler, void* handlerContext)
{
    Threading::CMutexLock guard(m_lock);
    CreateChannelLocked(channel, modes, host, communicationHandler, parameterHandler, handlerContext);
}

CChannel* CDtmChannels::CreateChannelLocked(IFdtChannelPtr& channel, LONG modes, IChannelHost* host,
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
    return object;
}

IFdtChannelPtr CDtmChannels::FindChannelByName(const _bstr_t& channelName)
{
    return CChildTopology::FindChannelByName(GetChannelDictionary(), channelName);
}

IFdtChannelCollectionPtr CDtmChannels::GetChannelDictionary()
{
    // The collection's reference count is its apartment's, not atomic: every
    // count this call takes or drops is taken under the lock.
    Threading::CMutexLock guard(m_lock);
    IFdtChannelCollectionPtr collection = m_collection();
    MakeSetAside(collection);
    if (collection)
        m_handedOut = true;
    return collection;
}

void CDtmChannels::RemoveAllChannels()
{
    IChannelDictionaryPtr administration = Administration(m_collection());
    // Released after the lock: a channel's release may call back into the DTM.
    Made made;
    {
        Threading::CMutexLock guard(m_lock);
        m_setAside.Forget();
        if (administration)
            administration->RemoveAll();
        made.swap(m_made);
    }
}

bool CDtmChannels::TakeStates(IFdtChannelCollection& collection, std::vector<CChannel::Kept>& states)
{
    LONG count = 0;
    if (FAILED(collection.Count(&count)) || count <= 0 || static_cast<std::size_t>(count) != m_made.size())
        return false;
    states.reserve(m_made.size());
    for (LONG position = 1; position <= count; ++position)
    {
        IFdtChannelPtr item = ItemAt(collection, _variant_t(position, VT_I4));
        if (!item)
            return false;
        // One of the channels this part made.
        const auto made = std::find_if(m_made.begin(), m_made.end(), [&](const auto& entry) {
            return static_cast<IFdtChannel*>(entry.second) == item.GetInterfacePtr();
        });
        if (made == m_made.end())
            return false;
        // Held by the collection, the made list and `item` only: nobody else
        // would notice the object go.
        item->AddRef();
        if (item->Release() != 3)
            return false;
        CChannel::Kept state = made->second->Keep();
        // Under its own id, the first of that id: made again the same way.
        if (state.id.length() == 0 || ItemAt(collection, _variant_t(state.id)) != item)
            return false;
        states.push_back(std::move(state));
    }
    return true;
}

void CDtmChannels::SetChannelsAside()
{
    const IFdtChannelCollectionPtr collection = m_collection();
    IChannelDictionaryPtr administration = Administration(collection);
    if (!administration)
        return;
    // Released after the lock: nobody else holds them.
    Made dropped;
    {
        Threading::CMutexLock guard(m_lock);
        if (m_handedOut || m_setAside.KeptCount() != 0)
            return;
        std::vector<CChannel::Kept> states;
        if (!TakeStates(*collection, states) || !m_setAside.Keep(states))
            return;
        if (FAILED(administration->RemoveAll()))
        {
            m_setAside.Forget();
            return;
        }
        dropped.swap(m_made);
    }
    for (auto& [reference, channel] : dropped)
        channel->Detach();
}

void CDtmChannels::MakeSetAside(const IFdtChannelCollectionPtr& collection)
{
    if (m_setAside.KeptCount() == 0)
        return;
    IChannelDictionaryPtr administration = Administration(collection);
    if (!administration)
        return;
    // Taken first: whatever happens below, nothing is made twice.
    for (const CChannel::Kept& state : m_setAside.Take())
    {
        try
        {
            IFdtChannelPtr channel;
            CChannel* object = CreateChannelLocked(channel, state.modes, state.host, state.communicationHandler,
                                                   state.parameterHandler, state.handlerContext);
            object->Resume(state);
            if (!channel || FAILED(administration->Add(state.id, channel)))
                throw CBaseException(KR70_POSITION(u"CDtmChannels::MakeSetAside"), ErrorComObjectNotCreated,
                                     state.id);
        }
        KR70_CATCH_LOG(m_log.LogSource(), u"CDtmChannels::MakeSetAside")
    }
}

void CDtmChannels::DetachChannels() noexcept
{
    // Taken out first: a channel's release may call back into the DTM.
    Made made;
    {
        Threading::CMutexLock guard(m_lock);
        // Nothing set aside is made after the end.
        m_setAside.Forget();
        made.swap(m_made);
    }
    for (auto& [reference, channel] : made)
        channel->Detach();
}

std::size_t CDtmChannels::SetAsideCount() const
{
    Threading::CMutexLock guard(m_lock);
    return m_setAside.KeptCount();
}

bool CDtmChannels::CDataSet::LockDataSet() { return m_persistence().LockDataSet(); }

void CDtmChannels::CDataSet::UnlockDataSet() { m_persistence().UnlockDataSet(); }

IRepository& CDtmChannels::CDataSet::GetRepository() { return m_persistence().GetRepository(); }
