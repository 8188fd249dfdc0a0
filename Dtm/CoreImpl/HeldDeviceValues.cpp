/*
 * Keeps one entry per parameter id with the device's bytes, the user's last bytes and two counters
 * that decide how long the entry lives. NoteDevice or BeginWrite creates an entry, NoteTyped and
 * DeviceHolds only update an existing one, and EndWrite, Release or Clear removes it. Readers get
 * copies made under the mutex, so no reference into the map leaves it. DeviceHolds also passes
 * replies for values not held on to the online memory, using the pointers Bind stored.
 */
#include "Dtm/CoreImpl/HeldDeviceValues.h"

#include "Contracts/UiKinds.h"
#include "Dtm/DeviceModel/ICommunicationOptimizer.h"
#include "Dtm/DeviceModel/IParameter.h"
#include "Dtm/DeviceModel/IParameters.h"
#include "Dtm/DeviceModel/IValueWrapper.h"
#include "Dtm/DeviceModel/IVirtualMemory.h"

// Replaces only the device's bytes; an existing entry keeps its counters and user value.
void CHeldDeviceValues::NoteDevice(ULONG parameterId, Bytes shown, bool newlyHeld)
{
    Threading::CMutexLock lock(m_lock);
    // Newly held with no write waiting, the value shown is the device's.
    const auto found = m_values.find(parameterId);
    if (shown.empty() || (found != m_values.end() && (!newlyHeld || found->second.writes != 0)))
        return;
    m_values[parameterId].bytes = std::move(shown);
}

// Needs an entry already there: a value typed for an id not held is dropped, so NoteDevice has to
// come first.
void CHeldDeviceValues::NoteTyped(ULONG parameterId, Bytes typed)
{
    Threading::CMutexLock lock(m_lock);
    if (const auto found = m_values.find(parameterId); found != m_values.end() && !typed.empty())
    {
        ++found->second.typed;
        found->second.user = std::move(typed);
    }
}

// Creates the entry if there is none. After two NoteTyped calls, typed goes from 2 to 0, writes
// from 0 to 1, and the second typed value is returned.
CHeldDeviceValues::Bytes CHeldDeviceValues::BeginWrite(ULONG parameterId, Bytes shown)
{
    Threading::CMutexLock lock(m_lock);
    DeviceValue& device = m_values[parameterId];
    // What the user set, also while an earlier write shows its own value.
    Bytes value = device.typed != 0 && !device.user.empty() ? device.user : std::move(shown);
    if (device.bytes.empty())
        device.bytes = value;
    ++device.writes;
    // Only the count is reset; the user's bytes stay, so User still answers them while the write
    // waits.
    device.typed = 0;
    return value;
}

CHeldDeviceValues::Held CHeldDeviceValues::Get(ULONG parameterId) const
{
    Threading::CMutexLock lock(m_lock);
    const auto found = m_values.find(parameterId);
    return found != m_values.end() ? Held{found->second.bytes, found->second.typed} : Held{};
}

CHeldDeviceValues::Bytes CHeldDeviceValues::User(ULONG parameterId) const
{
    Threading::CMutexLock lock(m_lock);
    const auto found = m_values.find(parameterId);
    return found != m_values.end() ? found->second.user : Bytes();
}

// Each call pairs with one BeginWrite. With writes at 2, the first end answers 1 and keeps the
// entry. An unsent write keeps it even at 0, until Release or Clear.
CHeldDeviceValues::Held CHeldDeviceValues::EndWrite(ULONG parameterId, bool sent)
{
    Threading::CMutexLock lock(m_lock);
    const auto found = m_values.find(parameterId);
    if (found == m_values.end())
        return {};
    const int writes = --found->second.writes;
    // Copied before the erase below, which invalidates the iterator.
    Held device{found->second.bytes, found->second.typed, writes};
    // A value typed since waits for its own write, from the device's value.
    if (writes == 0 && sent && found->second.typed == 0)
        m_values.erase(found);
    return device;
}

void CHeldDeviceValues::Release(ULONG parameterId)
{
    Threading::CMutexLock lock(m_lock);
    if (const auto found = m_values.find(parameterId);
        found != m_values.end() && found->second.writes == 0 && found->second.typed == 0)
        m_values.erase(found);
}

bool CHeldDeviceValues::IsHeld(ULONG parameterId) const
{
    Threading::CMutexLock lock(m_lock);
    return m_values.contains(parameterId);
}

// An EndWrite that comes after this finds no entry and answers an empty Held.
std::vector<ULONG> CHeldDeviceValues::Clear()
{
    Threading::CMutexLock lock(m_lock);
    std::vector<ULONG> cleared;
    for (const auto& [id, device] : m_values)
        cleared.push_back(id);
    m_values.clear();
    return cleared;
}

// An entry left by an unsent write, with both counters at 0, is held but not listed here.
std::vector<ULONG> CHeldDeviceValues::Waiting() const
{
    Threading::CMutexLock lock(m_lock);
    std::vector<ULONG> waiting;
    for (const auto& [id, device] : m_values)
        if (device.writes != 0 || device.typed != 0)
            waiting.push_back(id);
    return waiting;
}

std::map<ULONG, CHeldDeviceValues::Bytes> CHeldDeviceValues::Others(ULONG parameterId) const
{
    Threading::CMutexLock lock(m_lock);
    std::map<ULONG, Bytes> others;
    for (const auto& [id, device] : m_values)
        if (id != parameterId && !device.bytes.empty())
            others.emplace(id, device.bytes);
    return others;
}

void CHeldDeviceValues::Bind(IParameters* parameters, ICommunicationOptimizer* optimizer)
{
    if (ICommunicationOptimizer* before = m_optimizer.exchange(optimizer); before != nullptr && before != optimizer)
        before->SetDeviceValueSink(nullptr);
    // Stored before the sink is registered, so the first reply already finds the parameters.
    m_parameters = parameters;
    if (optimizer != nullptr)
        optimizer->SetDeviceValueSink(this);
}

void CHeldDeviceValues::DeviceHolds(ULONG parameterId, const BYTE* data, ULONG size)
{
    if (data == nullptr || size == 0)
        return;
    bool held = false;
    {
        // The mutex covers only the map update; the calls into the memories below run without it.
        Threading::CMutexLock lock(m_lock);
        if (const auto found = m_values.find(parameterId); found != m_values.end())
        {
            found->second.bytes.assign(data, data + size);
            held = true;
        }
    }
    // A reply into the online memory reaches the online value as it is; one
    // into another memory (a transfer's) reaches it here, unless the user's
    // value waits there.
    IParameters* parameters = m_parameters.load();
    ICommunicationOptimizer* optimizer = m_optimizer.load();
    if (held || parameters == nullptr || (optimizer != nullptr && optimizer->IsValueHeld(parameterId)))
        return;
    try
    {
        IVirtualMemory* current = parameters->GetCurrentMemory();
        IVirtualMemory* online = parameters->GetMemoryById(kMemoryOnline);
        if (current == nullptr || online == nullptr || current == online || current->IsOnline() ||
            !online->HasParameter(parameterId))
            return;
        IParameter* parameter = online->GetParameter(parameterId);
        IValueWrapper* wrapper = parameter != nullptr ? parameter->GetValueWrapper() : nullptr;
        // SetValue gets no length, so the sizes must match: a 2-byte reply for a 4-byte value is
        // skipped.
        if (wrapper != nullptr && wrapper->GetSize(kWholeValue) == size)
            online->SetValue(parameterId, data);
    }
    catch (...)
    {
        // A value the online memory cannot take stays as it was.
    }
}
