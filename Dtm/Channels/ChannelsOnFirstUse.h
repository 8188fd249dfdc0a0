// CChannelsOnFirstUse: the channels of one DTM object that nobody has asked
// for yet, held as what each one keeps of its own (CChannel::Kept) rather
// than as channel objects, until they are made again the first time the
// DTM's channel collection is asked for. A project keeps hundreds of objects
// that are never taken online; their channels then cost a short list each.
//
// It holds the list only: its owner, the DTM object's channels part
// (CDtmChannels), decides which channels may be set aside, takes them out of
// the collection, and makes the channels again through its own channel
// making, so that it keeps and detaches them as every channel it made.
//
// Rules:
// - Keep takes the states of the channels in the collection's order, only
//   when each has an id and all have the same host and handlers; otherwise
//   it keeps nothing. The properties the channels stored in the DTM's data
//   set stay there.
// - What the channels keep beside their host and handlers (ids, modes, the
//   shared texts) is the same for every object of a device type: the list is
//   shared by content with the other objects of the process (a table of weak
//   references under its own mutex, held only to look up and insert, expired
//   entries dropped on each look-up; a shared list is immutable and read
//   without a lock), so an object keeps one reference and its host.
// - Take hands out every kept state, in order, and keeps nothing after:
//   each channel is made once. Forget keeps nothing.
//
// Lock: none of its own (apart from the process's table above): its owner
// calls it under the owner's lock. Thread: its owner's caller's, any.
#pragma once

#include "Dtm/Channels/Channel.h"
#include "Platform/ComDef.h"
#include "Platform/Mutex.h"

#include <cstddef>
#include <memory>
#include <vector>

class CChannelsOnFirstUse
{
public:
    CChannelsOnFirstUse() = default;
    CChannelsOnFirstUse(const CChannelsOnFirstUse&) = delete;
    CChannelsOnFirstUse& operator=(const CChannelsOnFirstUse&) = delete;

    // True when the states were kept (in place of what was kept before).
    bool Keep(const std::vector<CChannel::Kept>& states);
    // Every kept state, in order; keeps nothing after.
    std::vector<CChannel::Kept> Take();
    void Forget() noexcept;
    // How many channels are kept and not made yet.
    std::size_t KeptCount() const noexcept;

private:
    // A kept channel without its host and handlers.
    struct Shape
    {
        LONG modes = 0;
        _bstr_t id;
        CSharedChannelTexts::Text parameters;
        CSharedChannelTexts::Text protocols;
        CSharedChannelTexts::Text propertyKeys[3];
        bool operator==(const Shape& other) const;
    };
    using Shapes = std::vector<Shape>;
    // The process's list equal to `shapes`, or `shapes` made one.
    static std::shared_ptr<const Shapes> Share(Shapes shapes);

    // Null: nothing kept.
    std::shared_ptr<const Shapes> m_kept;
    // What every kept channel was given: its host and handlers.
    CChannel::Kept m_common;
};
