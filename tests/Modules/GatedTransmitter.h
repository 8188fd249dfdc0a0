// The simulated transmitter behind a gate, reached through a HART channel on
// an apartment thread of its own: while the gate is closed a transfer of the
// DTM waits in the middle (its start announced, its end not), and the frame
// thread stays free to serve the controls.
//
// The channel must not live on the frame thread: it exchanges frames inside
// its window procedure, so a closed gate would hold the frame thread up and
// every call the test makes there would wait for the gate.
#pragma once

#include "support/ApartmentThread.h"
#include "support/FakeFrame.h"
#include "support/HartChannelHost.h"

#include "DtmE2ESupport.h"

#include "tools/HartSimulator/SimulatedTransmitter.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <span>

namespace modtest
{

// While closed, every exchange waits (on the channel's thread) until the
// gate opens again.
class GatedWire : public hartsim::IHartWireDevice
{
public:
    explicit GatedWire(std::shared_ptr<hartsim::IHartWireDevice> device) : m_device(std::move(device)) {}
    std::optional<hartsim::WireReply> Exchange(std::span<const std::uint8_t> request) override
    {
        {
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [&] { return m_open; });
        }
        return m_device->Exchange(request);
    }
    void Close()
    {
        std::lock_guard lock(m_mutex);
        m_open = false;
    }
    void Open()
    {
        {
            std::lock_guard lock(m_mutex);
            m_open = true;
        }
        m_changed.notify_all();
    }

private:
    std::shared_ptr<hartsim::IHartWireDevice> m_device;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = true;
};

// The gate and the channel's own thread. Open the gate and release the DTM
// before this is destroyed.
class GatedChannel
{
public:
    explicit GatedChannel(std::shared_ptr<hartsim::IHartWireDevice> device)
        : m_gate(std::make_shared<GatedWire>(std::move(device))), m_host(m_thread, m_gate)
    {
    }
    ~GatedChannel() { m_gate->Open(); }

    GatedWire& Gate() { return *m_gate; }

    // IDtm::SetCommunication with this channel, made on the frame thread.
    VARIANT_BOOL Connect(testsupport::FakeFrame& frame, IDtm* dtm)
    {
        return CallOnFrame(frame, [&](VARIANT_BOOL* r) { return dtm->SetCommunication(m_host.Get(), r); });
    }

private:
    std::shared_ptr<GatedWire> m_gate;
    testsupport::ApartmentThread m_thread{"gated hart channel"};
    testsupport::HartChannelHost m_host;
};

} // namespace modtest
