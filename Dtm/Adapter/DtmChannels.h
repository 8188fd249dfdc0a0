// CDtmChannels: the DTM object's channels. It serves the frame's
// IDtmChannel (the channel collection), administers the DTM's channel
// objects for the device model's export service and the device-specific
// object (IChannelAdministration: it makes them, names them into the
// collection and empties it), and is the host each channel object it makes
// is given (IChannelHost: the status, the signals, the container services
// and the data set).
//
// The collection itself is the frame relation's (made at the DTM object's
// Initialize, released at its Terminate; the frame may hold it longer). The
// channel objects this part made since the collection was last emptied are
// kept, each as the concrete channel it made, until the DTM object's
// Terminate detaches them (DetachChannels; every DTM object is terminated
// before it is destroyed): a frame that holds a channel beyond the DTM's end
// gets 528 from it, never a call into the destroyed DTM object.
//
// Rules:
// - GetChannels writes its level-5 trace first (the DTM tag as source); a
//   null out-pointer is answered E_POINTER; it is tested against the state
//   machine (a refusal is framework error 525); a refusal or failure is
//   logged at level 1 and answered S_OK with no collection.
// - AddChannel, RemoveAllChannels and GetChannelDictionary fail with 528
//   without a frame relation (before Initialize, after Terminate); AddChannel
//   and RemoveAllChannels do nothing when the relation has no collection.
// - The host's contracts live as long as the DTM object; the data set fails
//   with 528 without a frame relation.
//
// The DTM object (CDTMBase) owns the part from its construction to its
// destruction and hands it out in its interface map
// (COM_INTERFACE_ENTRY_PART, Platform/ComPartImpl.h): its reference count,
// QueryInterface and identity are the DTM object's, and GetChannels makes
// the object's language table the calling thread's.
//
// Lock: none. Lives on: the frame's thread (the frame, the channel objects
// and the export service call on it).
#pragma once

#include "Dtm/Channels/IChannelAdministration.h"
#include "Dtm/Channels/IChannelDataSet.h"
#include "Dtm/Channels/IChannelHost.h"
#include "Framework/Threading/ThreadContext.h"
#include "Platform/ComDef.h"
#include "Platform/ComPartImpl.h"
#include "Platform/Fdt.h"
#include "Platform/WinTypes.h"

#include <functional>
#include <utility>
#include <vector>

class CChannel;
class CPersistenceManager;
class ILogSource;

class CDtmChannels final : public CComPartImpl<IDtmChannel>, public IChannelAdministration, public IChannelHost
{
public:
    // The frame relation's channel collection for the call at hand (null when
    // it has none), never kept; throws 528 while there is no relation.
    using Collection = std::function<IFdtChannelCollectionPtr()>;
    // The frame relation's persistence manager for the call at hand, never
    // kept; throws 528 while there is no relation.
    using PersistenceManager = std::function<CPersistenceManager&()>;

    // `log`: the traces' and failures' source; `texts`: the DTM object's
    // language table; `status`, `signals`, `container`: what the channels are
    // given. None is owned; each outlives the part.
    CDtmChannels(ILogSource& log, const Threading::ThreadContextPtr& texts, IDTMStatus& status,
                 IDTMNotification& signals, IContainerServices& container, Collection collection,
                 PersistenceManager persistence);
    ~CDtmChannels() override = default;
    CDtmChannels(const CDtmChannels&) = delete;
    CDtmChannels& operator=(const CDtmChannels&) = delete;

    // ---- IDtmChannel (frame's thread) ----
    HRESULT GetChannels(IFdtChannelCollection** channels) override;

    // ---- IChannelAdministration ----
    // Gives the id to a channel that answers IChannelConfiguration.
    void AddChannel(const _bstr_t& channelId, IUnknown* channel) override;
    // The channel is kept until Terminate or the next RemoveAllChannels.
    void CreateChannel(IFdtChannelPtr& channel, LONG modes, IChannelHost* host,
                       IChannelCommunicationHandler* communicationHandler,
                       IChannelParameterHandler* parameterHandler, void* handlerContext) override;
    IFdtChannelCollectionPtr GetChannelDictionary() override;
    // Empties the collection; the channels made so far are no longer kept.
    void RemoveAllChannels() override;

    // ---- IChannelHost ----
    IDTMStatus& GetDTMStatus() override { return m_status; }
    IDTMNotification& GetDTMNotification() override { return m_signals; }
    IContainerServices& GetDTMContainerServices() override { return m_container; }
    IChannelDataSet& GetChannelDataSet() override { return m_dataSet; }

    // Detaches every channel made since the collection was last emptied and
    // lets go of it (the DTM object's Terminate). Never throws.
    void DetachChannels() noexcept;

private:
    // The persistence manager's part that the channels use.
    class CDataSet final : public IChannelDataSet
    {
    public:
        explicit CDataSet(const PersistenceManager& persistence) : m_persistence(persistence) {}
        bool LockDataSet() override;
        void UnlockDataSet() override;
        IRepository& GetRepository() override;

    private:
        const PersistenceManager& m_persistence;
    };

    ILogSource& m_log;
    const Threading::ThreadContextPtr& m_texts;
    IDTMStatus& m_status;
    IDTMNotification& m_signals;
    IContainerServices& m_container;
    Collection m_collection;
    PersistenceManager m_persistence;
    CDataSet m_dataSet{m_persistence};
    // The channels made: a reference each, and the concrete object.
    std::vector<std::pair<IUnknownPtr, CChannel*>> m_made;
};
