/*
 * Splits the states of a DTM object's channels into a common part, the host and handlers, and a
 * list of shapes with the rest, and joins them again on request. Keep checks the states, builds
 * the shapes and lets Share replace them with an equal list the process already holds. Take
 * rebuilds the states from both parts; a second Take gives an empty vector until Keep succeeds
 * again.
 */
#include "Dtm/Channels/ChannelsOnFirstUse.h"

#include <algorithm>
#include <iterator>

bool CChannelsOnFirstUse::Shape::operator==(const Shape& other) const
{
    // The texts are the pool's, shared by content: the same text is the same pointer.
    if (modes != other.modes || parameters != other.parameters || protocols != other.protocols ||
        !std::equal(std::begin(propertyKeys), std::end(propertyKeys), std::begin(other.propertyKeys)))
        return false;
    // Ids are compared by their characters, not by pointer. Equal lengths come first, so that
    // std::equal does not read past the end of `right`.
    const std::size_t length = id.length();
    if (length != other.id.length())
        return false;
    const WCHAR* left = id;
    const WCHAR* right = other.id;
    return length == 0 || std::equal(left, left + length, right);
}

std::shared_ptr<const CChannelsOnFirstUse::Shapes> CChannelsOnFirstUse::Share(Shapes shapes)
{
    struct Table
    {
        Threading::CMutex lock;
        std::vector<std::weak_ptr<const Shapes>> kept KR70_GUARDED_BY(lock);
    };
    static Table table;
    Threading::CMutexLock guard(table.lock);
    std::shared_ptr<const Shapes> found;
    for (auto entry = table.kept.begin(); entry != table.kept.end();)
    {
        // The strong reference keeps the list alive while it is compared.
        std::shared_ptr<const Shapes> held = entry->lock();
        if (!held)
        {
            entry = table.kept.erase(entry);
            continue;
        }
        // The walk goes on after a match so that later expired entries are dropped too; testing
        // `found` first spares further comparisons.
        if (!found && *held == shapes)
            found = std::move(held);
        ++entry;
    }
    if (found)
        return found;
    auto made = std::make_shared<const Shapes>(std::move(shapes));
    table.kept.push_back(made);
    return made;
}

bool CChannelsOnFirstUse::Keep(const std::vector<CChannel::Kept>& states)
{
    if (states.empty())
        return false;
    const CChannel::Kept& first = states.front();
    Shapes shapes;
    shapes.reserve(states.size());
    for (const CChannel::Kept& state : states)
    {
        // A refusal returns before m_kept and m_common are touched, so an earlier list stays in
        // place.
        if (state.id.length() == 0 || state.host != first.host ||
            state.communicationHandler != first.communicationHandler ||
            state.parameterHandler != first.parameterHandler || state.handlerContext != first.handlerContext)
            return false;
        Shape shape{state.modes, state.id, state.parameters, state.protocols, {}};
        std::copy(std::begin(state.propertyKeys), std::end(state.propertyKeys), std::begin(shape.propertyKeys));
        shapes.push_back(std::move(shape));
    }
    m_kept = Share(std::move(shapes));
    // The values are positional and must follow the field order of CChannel::Kept.
    m_common = CChannel::Kept{0, first.host, first.communicationHandler, first.parameterHandler,
                              first.handlerContext, _bstr_t(), nullptr, nullptr, {}};
    return true;
}

std::vector<CChannel::Kept> CChannelsOnFirstUse::Take()
{
    const std::shared_ptr<const Shapes> kept = std::move(m_kept);
    m_kept = nullptr;
    std::vector<CChannel::Kept> states;
    if (!kept)
        return states;
    states.reserve(kept->size());
    for (const Shape& shape : *kept)
    {
        // The copy brings the host and handlers; the shape fills in the rest. A further
        // per-channel field would need carrying in Keep, in Shape and here, and comparing in
        // Shape's operator==, or objects that differ in it would share one list.
        CChannel::Kept state = m_common;
        state.modes = shape.modes;
        state.id = shape.id;
        state.parameters = shape.parameters;
        state.protocols = shape.protocols;
        std::copy(std::begin(shape.propertyKeys), std::end(shape.propertyKeys), std::begin(state.propertyKeys));
        states.push_back(std::move(state));
    }
    return states;
}

void CChannelsOnFirstUse::Forget() noexcept { m_kept = nullptr; }

std::size_t CChannelsOnFirstUse::KeptCount() const noexcept { return m_kept ? m_kept->size() : 0; }
