// The frame's HART channel (tools/HartChannel) with a device behind it, on a
// given apartment thread (usually the fake frame's), for tests that hand a DTM
// a channel to a field device. Tests that want to script the FDT documents
// themselves use FakeCommunication instead.
//
// The frames on the wire and the lines the channel reports are recorded, the
// newest kMaxRecords of each (a long run, such as thousands of uploads, keeps
// a bounded trace); the channel's settings (answers, FDT form, reply time-out) are reached
// through Channel() from any thread.
//
// Lives on: the COM object lives on the home thread; the host is driven from
// the test's thread. Destroy it before its home thread stops.
#pragma once

#include "support/ApartmentThread.h"
#include "support/GitAccess.h"

#include "tools/HartChannel/HartChannel.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport
{

struct TracedFrame
{
    hartchannel::TraceDirection direction;
    std::vector<std::uint8_t> bytes;
};

class HartChannelHost
{
public:
    static constexpr std::size_t kMaxRecords = 4096;

    HartChannelHost(ApartmentThread& home, std::shared_ptr<hartsim::IHartWireDevice> device);
    ~HartChannelHost();
    HartChannelHost(const HartChannelHost&) = delete;
    HartChannelHost& operator=(const HartChannelHost&) = delete;

    ApartmentThread& Home() { return m_home; }
    // Settings and read-outs from any thread; its IFdtCommunication on the home thread only.
    hartchannel::CHartChannel& Channel() { return *m_channel; }
    // Borrowed, for the home thread (for example IDtm::SetCommunication made there).
    IFdtCommunication* Communication() const { return m_channel; }
    DWORD Cookie();
    // The channel for the calling apartment (a proxy from another one).
    _com_ptr_t<IFdtCommunication> Get() { return GitFetch<IFdtCommunication>(Cookie()); }

    // Oldest first.
    std::vector<TracedFrame> Frames() const;
    std::vector<std::string> Events() const;
    // Forgets the recorded frames and lines.
    void ClearRecords();
    // Blocks (in real time, at most `limit`) until the channel has reported a
    // line containing every one of `parts`; false when the limit passed first.
    bool WaitForEvent(std::initializer_list<std::string_view> parts,
                      std::chrono::milliseconds limit = std::chrono::seconds(60)) const;
    // The channel's own abort notification, made on the home thread.
    bool AbortConnection();

private:
    struct Records
    {
        mutable std::mutex mutex;
        mutable std::condition_variable added;
        std::deque<TracedFrame> frames;  // oldest first
        std::deque<std::string> events; // oldest first
    };

    ApartmentThread& m_home;
    std::shared_ptr<Records> m_records;
    hartchannel::CHartChannel* m_channel = nullptr; // one reference, released on the home thread
    DWORD m_cookie = 0;
    std::mutex m_cookieMutex;
};

} // namespace testsupport
