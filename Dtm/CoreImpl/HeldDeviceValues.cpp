#include "Dtm/CoreImpl/HeldDeviceValues.h"

void CHeldDeviceValues::NoteDevice(ULONG parameterId, Bytes shown, bool newlyHeld)
{
    std::lock_guard<std::mutex> lock(m_lock);
    // Newly held with no write waiting, the value shown is the device's.
    const auto found = m_values.find(parameterId);
    if (shown.empty() || (found != m_values.end() && (!newlyHeld || found->second.writes != 0)))
        return;
    m_values[parameterId].bytes = std::move(shown);
}

void CHeldDeviceValues::NoteTyped(ULONG parameterId, Bytes typed)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (const auto found = m_values.find(parameterId); found != m_values.end() && !typed.empty())
    {
        ++found->second.typed;
        found->second.user = std::move(typed);
    }
}

CHeldDeviceValues::Bytes CHeldDeviceValues::BeginWrite(ULONG parameterId, Bytes shown)
{
    std::lock_guard<std::mutex> lock(m_lock);
    DeviceValue& device = m_values[parameterId];
    // What the user set, also while an earlier write shows its own value.
    Bytes value = device.typed != 0 && !device.user.empty() ? device.user : std::move(shown);
    if (device.bytes.empty())
        device.bytes = value;
    ++device.writes;
    device.typed = 0;
    return value;
}

CHeldDeviceValues::Held CHeldDeviceValues::Get(ULONG parameterId) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    const auto found = m_values.find(parameterId);
    return found != m_values.end() ? Held{found->second.bytes, found->second.typed} : Held{};
}

CHeldDeviceValues::Bytes CHeldDeviceValues::User(ULONG parameterId) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    const auto found = m_values.find(parameterId);
    return found != m_values.end() ? found->second.user : Bytes();
}

void CHeldDeviceValues::SetDevice(ULONG parameterId, Bytes device)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (const auto found = m_values.find(parameterId); found != m_values.end())
        found->second.bytes = std::move(device);
}

void CHeldDeviceValues::Refresh(const std::function<Bytes(ULONG)>& shown)
{
    std::lock_guard<std::mutex> lock(m_lock);
    for (auto& [parameterId, device] : m_values)
        if (Bytes now = shown(parameterId); !now.empty())
            device.bytes = std::move(now);
}

CHeldDeviceValues::Bytes CHeldDeviceValues::EndWrite(ULONG parameterId, bool sent)
{
    std::lock_guard<std::mutex> lock(m_lock);
    const auto found = m_values.find(parameterId);
    if (found == m_values.end())
        return {};
    Bytes device = found->second.bytes;
    // A value typed since waits for its own write, from the device's value.
    if (--found->second.writes == 0 && sent && found->second.typed == 0)
        m_values.erase(found);
    return device;
}

void CHeldDeviceValues::Release(ULONG parameterId)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (const auto found = m_values.find(parameterId);
        found != m_values.end() && found->second.writes == 0 && found->second.typed == 0)
        m_values.erase(found);
}

bool CHeldDeviceValues::IsHeld(ULONG parameterId) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_values.contains(parameterId);
}
