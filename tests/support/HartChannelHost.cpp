/*
 * Owns a HART channel that lives on another thread's apartment and keeps a bounded record of what
 * passes through it. The channel's two hooks copy traced frames and event lines into a shared
 * Records block under its mutex. Tests read copies of these, or wait on the block's condition
 * variable until a wanted event line appears.
 */
#include "support/HartChannelHost.h"

#include <stdexcept>

namespace testsupport
{

HartChannelHost::HartChannelHost(ApartmentThread& home, std::shared_ptr<hartsim::IHartWireDevice> device)
    : m_home(home), m_records(std::make_shared<Records>())
{
    m_home.Run([&] {
        if (FAILED(hartchannel::CHartChannel::Create(std::move(device), &m_channel)))
            throw std::runtime_error("the HART channel cannot be created");
    });
    // The hooks hold the records themselves and not the host, so a channel that someone keeps
    // beyond the host still writes into live memory.
    std::shared_ptr<Records> records = m_records;
    m_channel->SetTraceHook([records](hartchannel::TraceDirection direction, std::span<const std::uint8_t> bytes) {
        TracedFrame frame{direction, std::vector<std::uint8_t>(bytes.begin(), bytes.end())};
        std::lock_guard<std::mutex> lock(records->mutex);
        // At kMaxRecords the oldest entry makes room for the new one.
        if (records->frames.size() >= kMaxRecords)
            records->frames.pop_front();
        records->frames.push_back(std::move(frame));
    });
    m_channel->SetEventHook([records](const std::string& line) {
        {
            std::lock_guard<std::mutex> lock(records->mutex);
            if (records->events.size() >= kMaxRecords)
                records->events.pop_front();
            records->events.push_back(line);
        }
        records->added.notify_all();
    });
}

HartChannelHost::~HartChannelHost()
{
    if (!m_home.IsRunning())
        return;
    // The channel is revoked and released on the thread that created it, the cookie first.
    m_home.Run([this] {
        GitRevoke(m_cookie);
        m_cookie = 0;
        if (m_channel != nullptr)
            static_cast<IFdtCommunication*>(m_channel)->Release();
        m_channel = nullptr;
    });
}

DWORD HartChannelHost::Cookie()
{
    // Held while registering, so two first callers cannot create two cookies.
    std::lock_guard<std::mutex> lock(m_cookieMutex);
    if (m_cookie == 0)
        m_cookie = m_home.Run([this] { return GitRegister(Communication(), uuidof<IFdtCommunication>()); });
    return m_cookie;
}

std::vector<TracedFrame> HartChannelHost::Frames() const
{
    std::lock_guard<std::mutex> lock(m_records->mutex);
    return {m_records->frames.begin(), m_records->frames.end()};
}

std::vector<std::string> HartChannelHost::Events() const
{
    std::lock_guard<std::mutex> lock(m_records->mutex);
    return {m_records->events.begin(), m_records->events.end()};
}

void HartChannelHost::ClearRecords()
{
    std::lock_guard<std::mutex> lock(m_records->mutex);
    m_records->frames.clear();
    m_records->events.clear();
}

bool HartChannelHost::WaitForEvent(std::initializer_list<std::string_view> parts,
                                   std::chrono::milliseconds limit) const
{
    // One single line must contain all the parts, in any order. Lines recorded before the call
    // count too, so call ClearRecords first to wait for a new one.
    std::unique_lock<std::mutex> lock(m_records->mutex);
    return m_records->added.wait_for(lock, limit, [&] {
        for (const std::string& line : m_records->events)
        {
            bool all = true;
            for (std::string_view part : parts)
                all = all && line.find(part) != std::string::npos;
            if (all)
                return true;
        }
        return false;
    });
}

bool HartChannelHost::AbortConnection()
{
    return m_home.Run([this] { return m_channel->AbortConnection(); });
}

} // namespace testsupport
