// CDtmChannels: the DTM object's channels. It serves the frame's
// IDtmChannel (the channel collection), administers the DTM's channel
// objects for the device model's export service and the device-specific
// object (IChannelAdministration: it makes them, names them into the
// collection and empties it), and is the host each channel object it makes
// is given (IChannelHost: the status, the signals, the container services
// and the data set), and finds a channel by name for the child topology
// (IChannelLookup).
//
// The collection itself is the frame relation's (made at the DTM object's
// Initialize, released at its Terminate; the frame may hold it longer). The
// channel objects this part made since the collection was last emptied are
// kept, each as the concrete channel it made, until the DTM object's
// Terminate detaches them (DetachChannels; every DTM object is terminated
// before it is destroyed): a frame that holds a channel beyond the DTM's end
// gets 528 from it, never a call into the destroyed DTM object.
//
// Channels set aside until first asked for: a DTM object that is never taken
// online needs no channel objects. SetChannelsAside (the export service,
// once it made the process channels) takes them out of the collection and
// keeps what each holds of its own (CChannelsOnFirstUse), only while the
// collection was never handed out and only when every entry is a channel
// this part made, held by the collection and this part alone, under its own
// channel id (the first entry of that id), and every channel made is in the
// collection; otherwise it leaves everything as it is. The first use makes
// them again, each as it stood, in the same order, through this part's own
// channel making: they are kept and detached as every channel it made. First
// uses: GetChannelDictionary (the frame's GetChannels, the parameter
// document, the frame relation's child topology), and AddChannel (a channel
// added later comes after them, as it would have). RemoveAllChannels and
// DetachChannels drop what is kept: nothing is made after the Terminate.
//
// Rules:
// - GetChannels writes its level-5 trace first (the DTM tag as source); a
//   null out-pointer is answered E_POINTER; it is tested against the state
//   machine (a refusal is framework error 525); a refusal or failure is
//   logged at level 1 and answered S_OK with no collection.
// - AddChannel, RemoveAllChannels, SetChannelsAside, GetChannelDictionary
//   and FindChannelByName fail with 528 without a frame relation (before Initialize, after
//   Terminate); AddChannel, RemoveAllChannels and SetChannelsAside do nothing
//   when the relation has no collection.
// - A channel set aside that cannot be made again is left out (logged); the
//   others are made.
// - The host's contracts live as long as the DTM object; the data set fails
//   with 528 without a frame relation.
//
// The DTM object (CDTMBase) owns the part from its construction to its
// destruction and hands it out in its interface map
// (COM_INTERFACE_ENTRY_PART, Platform/ComPartImpl.h): its reference count,
// QueryInterface and identity are the DTM object's, and GetChannels makes
// the object's language table the calling thread's.
//
// Lock: m_lock guards the channels made (m_made), what is set aside and
// whether the collection was handed out. It is held across a setting aside
// and a making (the walk over the collection, the channels' creation, their
// adding), so that two first uses on two threads make the channels once and
// the second finds them made, and a making and a Terminate never overlap.
// Nothing called under it comes back into this part: a channel's id is set
// (its data set written) and a channel is released outside it.
// Lives on: the frame's thread (the frame, the channel objects and the export
// service call on it); GetChannelDictionary, and with it the first making,
// may come from any thread of the DTM object (the frame's, the DTM worker's
// parameter document, a control's child-topology request), while the frame
// relation lives. The collection is changed by a making only before anyone
// was handed it. Its reference count is its apartment's (not atomic):
// GetChannelDictionary takes and drops its counts under the lock; a caller on
// another thread owns the reference it is handed.
#pragma once

#include "Dtm/Channels/ChannelsOnFirstUse.h"
#include "Dtm/Channels/IChannelAdministration.h"
#include "Dtm/Channels/IChannelDataSet.h"
#include "Dtm/Channels/IChannelHost.h"
#include "Dtm/Channels/IChannelLookup.h"
#include "Framework/Threading/ThreadContext.h"
#include "Platform/ComDef.h"
#include "Platform/ComPartImpl.h"
#include "Platform/Mutex.h"
#include "Platform/Fdt.h"
#include "Platform/WinTypes.h"

#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

class CChannel;
class CPersistenceManager;
class ILogSource;

class CDtmChannels final : public CComPartImpl<IDtmChannel>,
                           public IChannelAdministration,
                           public IChannelHost,
                           public IChannelLookup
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
    // Makes what is set aside first; from then on nothing is set aside.
    IFdtChannelCollectionPtr GetChannelDictionary() override;
    // Empties the collection; the channels made so far are no longer kept,
    // nor what was set aside.
    void RemoveAllChannels() override;
    // See the class comment.
    void SetChannelsAside() override;

    // ---- IChannelLookup ----
    // In the collection GetChannelDictionary hands out (the channels set
    // aside made first).
    IFdtChannelPtr FindChannelByName(const _bstr_t& channelName) override;

    // ---- IChannelHost ----
    IDTMStatus& GetDTMStatus() override { return m_status; }
    IDTMNotification& GetDTMNotification() override { return m_signals; }
    IContainerServices& GetDTMContainerServices() override { return m_container; }
    IChannelDataSet& GetChannelDataSet() override { return m_dataSet; }

    // Detaches every channel made since the collection was last emptied and
    // lets go of it, and drops what is set aside (the DTM object's
    // Terminate). Never throws.
    void DetachChannels() noexcept;

    // How many channels are set aside and not made yet.
    std::size_t SetAsideCount() const;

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
    using Made = std::vector<std::pair<IUnknownPtr, CChannel*>>;

    // CreateChannel's work; the concrete channel, kept in m_made.
    CChannel* CreateChannelLocked(IFdtChannelPtr& channel, LONG modes, IChannelHost* host,
                                  IChannelCommunicationHandler* communicationHandler,
                                  IChannelParameterHandler* parameterHandler, void* handlerContext)
        KR70_REQUIRES(m_lock);
    // Makes what is set aside into the collection (kept when there is none).
    void MakeSetAside(const IFdtChannelCollectionPtr& collection) KR70_REQUIRES(m_lock);
    // The channels of the collection, in order, when all may be set aside.
    bool TakeStates(IFdtChannelCollection& collection, std::vector<CChannel::Kept>& states) KR70_REQUIRES(m_lock);

    mutable Threading::CMutex m_lock;
    // The channels made: a reference each, and the concrete object.
    Made m_made KR70_GUARDED_BY(m_lock);
    // The collection's channels while nobody has asked for them.
    CChannelsOnFirstUse m_setAside KR70_GUARDED_BY(m_lock);
    bool m_handedOut KR70_GUARDED_BY(m_lock) = false;
};
