// Shared by the offline control's end-to-end programs: the fixture of
// ControlE2ESupport.h with the simulated transmitter behind a gate, reached
// through a HART channel on an apartment thread of its own (while the gate is
// closed a transfer of the DTM waits in the middle: its start announced, its
// end not, and the frame thread stays free to serve the control), and the
// offline session's reading helpers.
//
// The channel must not live on the frame thread: it exchanges frames inside
// its window procedure, so a closed gate would hold the frame thread up and
// every call the test makes there would wait for the gate. Header-only.
#pragma once

#include "Contracts/UiKinds.h"
#include "ControlE2ESupport.h"

#include "Contracts/EditSessionActions.h"
#include "support/ApartmentThread.h"
#include "support/FakeFrame.h"
#include "support/HartChannelHost.h"

#include "tools/HartSimulator/SimulatedTransmitter.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace modtest
{

// While closed, every exchange waits (on the channel's thread) until the
// gate opens again: its request before the device (Hold::Request), or the
// device's reply on its way back (Hold::Reply: the device answered from what
// it held when the request reached it).
class GatedWire : public hartsim::IHartWireDevice
{
public:
    enum class Hold
    {
        Request,
        Reply,
    };

    explicit GatedWire(std::shared_ptr<hartsim::IHartWireDevice> device) : m_device(std::move(device)) {}
    std::optional<hartsim::WireReply> Exchange(std::span<const std::uint8_t> request) override
    {
        std::optional<hartsim::WireReply> reply;
        bool answered = false;
        {
            std::unique_lock lock(m_mutex);
            if (!m_open && m_hold == Hold::Reply)
            {
                lock.unlock();
                reply = m_device->Exchange(request);
                answered = true;
                lock.lock();
            }
            if (!m_open)
            {
                ++m_held;
                m_changed.notify_all();
            }
            m_changed.wait(lock, [&] { return m_open || m_passes > 0; });
            if (!m_open)
                --m_passes;
        }
        return answered ? reply : m_device->Exchange(request);
    }
    // True once an exchange has waited at the gate since it was last closed;
    // false after the patience.
    bool WaitUntilHeld(std::chrono::milliseconds patience)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, patience, [&] { return m_held > 0; });
    }
    void Close(Hold hold = Hold::Request)
    {
        std::lock_guard lock(m_mutex);
        m_open = false;
        m_hold = hold;
        m_held = 0;
        m_passes = 0;
    }
    // Closed, lets the one exchange that waits go on and holds the next:
    // WaitUntilHeld then waits for that one.
    void PassHeld()
    {
        {
            std::lock_guard lock(m_mutex);
            m_held = 0;
            ++m_passes;
        }
        m_changed.notify_all();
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
    Hold m_hold = Hold::Request;
    int m_held = 0;   // exchanges that waited since the gate closed
    int m_passes = 0; // exchanges let through while it stays closed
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
    // The channel's communication interface for the calling thread (the frame's).
    _com_ptr_t<IFdtCommunication> Communication() { return m_host.Get(); }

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

// The offline action area as a person reads it (ActionButtons).
inline const std::vector<std::string> kSessionStart{"Apply (disabled)", "Cancel", "OK"};
inline const std::vector<std::string> kChanged{"Apply", "Cancel", "OK"};
inline const std::vector<std::string> kAllDisabled{"Apply (disabled)", "Cancel (disabled)", "OK (disabled)"};

// The frame's answer to a user message: the button pressed ("buttonYes", ...).
inline std::u16string UserMessageAnswer(const std::u16string& button)
{
    return u"<?xml version=\"1.0\" encoding=\"utf-8\"?><FDT xmlns=\"x-schema:FDTUserMessageSchema.xml\" "
           u"xmlns:fdt=\"x-schema:FDTDataTypesSchema.xml\"><FDTUserMessageResult resultMessage=\"" +
           button + u"\"/></FDT>";
}

// The offline library loaded; the DTM talks to the transmitter through the
// gated channel.
class OfflineControlEndToEndTest : public ControlEndToEndTest
{
protected:
    // `libraries`: the offline control's, and others beside it.
    explicit OfflineControlEndToEndTest(unsigned libraries = kOfflineLibrary) : ControlEndToEndTest({libraries, false})
    {
    }

    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ControlEndToEndTest::SetUp());
        EXPECT_EQ(m_gatedChannel->Connect(m_frame, m_dtm), VARIANT_TRUE);
    }

    void TearDown() override
    {
        m_gate.Open();
        ControlEndToEndTest::TearDown();
    }

    std::vector<std::string> Buttons(HWND control)
    {
        return OnFrameIdle([&] { return ActionButtons(control); });
    }

    // The action area's buttons once they read `expected` (the control serves
    // the DTM's notifications on the frame thread), or as they are after the
    // patience.
    std::vector<std::string> ButtonsOnceThey(HWND control, const std::vector<std::string>& expected)
    {
        WaitOnFrame([&] { return ActionButtons(control) == expected; });
        return Buttons(control);
    }

    // True once the status bar's panes read `part`; false after the patience.
    bool StatusBarShows(HWND control, const std::string& part)
    {
        return WaitOnFrame([&] {
            return Kr70DumpWindowTree(Kr70FindWindowByClass(control, STATUSCLASSNAMEW)).find(part) != std::string::npos;
        });
    }

    // The frame asks the DTM to download the data set; true when accepted.
    bool RequestDownload(const char16_t* invokeId)
    {
        return OnFrame([&](VARIANT_BOOL* r) {
                   return _com_ptr_t<IDtmOnlineParameter>(m_dtm)->DownloadRequest(Text(invokeId), nullptr, r);
               }) == VARIANT_TRUE;
    }

    // The frame opens the offline control, then uploads the transmitter's
    // values (known ones) into the data set; returns the control once its
    // view has been made anew for the upload's end. (Opened after the upload,
    // the control could still receive the end of it, late, while the test
    // types: the DTM tells the controls after the frame.)
    HWND OpenThenUpload()
    {
        EXPECT_TRUE(m_device->SetText("descriptor", "OLD TEXT"));
        EXPECT_TRUE(m_device->SetText("date", "2024-05-17"));
        EXPECT_TRUE(m_device->SetNumber("pressureDampingValue", 1.5));
        const testsupport::ControlHost::Opened opened = OpenOffline();
        EXPECT_EQ(opened.initialized, VARIANT_TRUE);
        if (opened.initialized != VARIANT_TRUE)
            return nullptr;
        HWND control = opened.window;
        const HWND view = OnFrameIdle([&] { return ShownView(control); });
        EXPECT_NE(view, nullptr);
        EXPECT_TRUE(UploadThroughFrame());
        EXPECT_EQ(m_frame.Log().Last("IDtmEvents::OnUploadFinished")->Utf8(1), "-1"); // VARIANT_TRUE: the upload succeeded
        EXPECT_TRUE(WaitOnFrame([&] {
            HWND now = ShownView(control);
            return now != nullptr && now != view && ActionButtons(control) == kSessionStart;
        }));
        for (const auto& call : m_frame.Log().Calls("IDtmAuditTrailEvents::OnAuditTrailEvent"))
            if (call.Utf8(1).find(kUploadStarted) != std::string::npos)
                m_eventTemplate = call.Utf8(1);
        EXPECT_FALSE(m_eventTemplate.empty());
        return control;
    }

    // The control at the damping after the opening upload, as the data set
    // holds it; the frame's log starts empty from here.
    HWND OpenAtTheDamping()
    {
        HWND control = OpenThenUpload();
        EXPECT_NE(control, nullptr);
        if (control == nullptr)
            return nullptr;
        EXPECT_TRUE(ShowView(control, u"Signal conditioning"));
        EXPECT_EQ(FieldText(control, u"Damping"), "1.500");
        m_frame.Log().Clear();
        return control;
    }

    // Queues an audit entry of its own behind what the worker has to do and
    // waits until the frame receives it and its transaction's end: the worker
    // has done all before it (see OpenThenUpload, which takes the entry's
    // form from the upload's).
    bool Checkpoint()
    {
        const std::string mark = "Offline checkpoint " + std::to_string(++m_checkpoints) + ".";
        std::string event = m_eventTemplate;
        const std::size_t at = event.find(kUploadStarted);
        if (at == std::string::npos)
            return false;
        event.replace(at, std::string(kUploadStarted).size(), mark);
        const std::u16string argument = testsupport::ToUtf16(event);
        if (OnFrame([&](VARIANT_BOOL* r) {
                return _com_ptr_t<IParameterAccess>(m_dtm)->_ManageEditSession(kUiKindOffline, EditActionAuditEntry,
                                                                                Text(argument.c_str()), r);
            }) != VARIANT_TRUE)
            return false;
        // Over once the frame has the entry and the end of its transaction
        // (the end comes after the entry: a trail read before it would hold
        // a transaction without its end).
        return WaitOnFrame([&] {
            bool marked = false;
            for (const auto& call : m_frame.Log().Calls())
            {
                if (call.method == "IDtmAuditTrailEvents::OnAuditTrailEvent" && call.Utf8(1).find(mark) != std::string::npos)
                    marked = true;
                else if (marked && call.method == "IDtmAuditTrailEvents::OnEndTransaction")
                    return true;
            }
            return false;
        });
    }

    // Keeps the DTM's worker busy: an online read of the damping (action 4)
    // held on the wire until the test opens the gate. Requests queued
    // meanwhile (an Apply, an upload) wait behind it.
    bool HoldTheWorkerOnAnOnlineRead() { return HoldTheWorkerOnAnOnlineReadOf(u"21", GatedWire::Hold::Request); }
    // The same with a read of the parameter `id`, held where `hold` says.
    bool HoldTheWorkerOnAnOnlineReadOf(const char16_t* id, GatedWire::Hold hold)
    {
        m_gate.Close(hold);
        const VARIANT_BOOL queued = OnFrame([&](VARIANT_BOOL* r) {
            return _com_ptr_t<IParameterAccess>(m_dtm)->_ManageEditSession(kUiKindOnline, EditActionRead, Text(id), r);
        });
        return queued == VARIANT_TRUE && m_gate.WaitUntilHeld(kControlPatience);
    }

    // The frame's download once the DTM finds nothing unapplied, to its
    // end. What the control applied or discarded reaches the data set on the
    // DTM's worker: until then the DTM asks whether to apply the changes
    // (answered Cancel) and refuses the download.
    void DownloadOnceNothingIsUnapplied(const char16_t* invokeId)
    {
        m_frame.Log().SetText("IFdtDialog::UserDialog", UserMessageAnswer(u"buttonCancel"));
        const std::size_t downloads = m_frame.Log().Count("IDtmEvents::OnDownloadFinished");
        const auto deadline = std::chrono::steady_clock::now() + kControlPatience;
        bool accepted = false;
        while (!(accepted = RequestDownload(invokeId)) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ASSERT_TRUE(accepted) << "the DTM still finds unapplied changes";
        ASSERT_TRUE(m_frame.Log().WaitForCalls("IDtmEvents::OnDownloadFinished", downloads + 1, kControlPatience));
    }

    // The frame hands the DTM the parameter document it got from it (with
    // the bus information that sets the device's polling address).
    void HandTheFramesParameterDocument()
    {
        const _com_ptr_t<IDtmParameter> parameters(m_dtm);
        const std::u16string document = m_frame.Run([&] {
            BSTR text = nullptr;
            EXPECT_EQ(parameters->GetParameters(Text(u"FDT"), &text), S_OK);
            std::u16string taken = text != nullptr ? std::u16string(text) : std::u16string();
            SysFreeString(text);
            return taken;
        });
        ASSERT_NE(document.find(u"DtmDevice"), std::u16string::npos);
        EXPECT_EQ(OnFrame([&](VARIANT_BOOL* r) {
                      return parameters->SetParameters(Text(u"FDT"), Text(document.c_str()), r);
                  }),
                  VARIANT_TRUE);
    }

    // True once the DTM's queue is closed (by the release of the
    // communication): it refuses a request that needs the worker, an online
    // write, taken back at once while the queue still takes it so that the
    // probes never fill the queue.
    bool QueueClosedOnceItRefusesAWrite()
    {
        return WaitOnFrame([&] {
            _com_ptr_t<IParameterAccess> access(m_dtm);
            VARIANT_BOOL queued = VARIANT_TRUE;
            access->_ManageEditSession(kUiKindOnline, EditActionWrite, Text(u"21"), &queued);
            VARIANT_BOOL removed = VARIANT_FALSE;
            access->_CancelQueuedWrites(nullptr, VARIANT_TRUE, &removed);
            return queued == VARIANT_FALSE;
        });
    }

    // The frame's release of the communication, and the communication set again.
    void ReleaseAndReconnect()
    {
        EXPECT_EQ(OnFrame([&](VARIANT_BOOL* r) { return m_dtm->ReleaseCommunication(r); }), VARIANT_TRUE);
        EXPECT_EQ(m_gatedChannel->Connect(m_frame, m_dtm), VARIANT_TRUE);
    }

    // The frame starts an upload; true when the DTM accepted it.
    bool RequestUpload(const char16_t* invokeId)
    {
        return OnFrame([&](VARIANT_BOOL* r) {
                   return _com_ptr_t<IDtmOnlineParameter>(m_dtm)->UploadRequest(Text(invokeId), nullptr, r);
               }) == VARIANT_TRUE;
    }

    // The frame's audit trail is made of whole transactions: each started
    // once and ended once, none inside another, none without an event, and
    // every event inside one.
    void ExpectWholeTransactions()
    {
        int depth = 0;
        int events = 0;
        for (const auto& call : m_frame.Log().Calls())
        {
            if (call.method == "IDtmAuditTrailEvents::OnStartTransaction")
            {
                EXPECT_EQ(++depth, 1) << "nested audit-trail transactions";
                events = 0;
            }
            else if (call.method == "IDtmAuditTrailEvents::OnEndTransaction")
            {
                EXPECT_EQ(--depth, 0) << "an end without a start";
                EXPECT_GT(events, 0) << "an audit-trail transaction without an event";
            }
            else if (call.method == "IDtmAuditTrailEvents::OnAuditTrailEvent")
            {
                EXPECT_EQ(depth, 1) << "an event outside a transaction";
                ++events;
            }
        }
        EXPECT_EQ(depth, 0) << "a transaction without its end";
    }

    // The damping values that the frame's audit trail records as changed
    // to, in their order (the texts shown).
    std::vector<std::string> DampingChangesAudited()
    {
        std::vector<std::string> changes;
        for (const auto& call : m_frame.Log().Calls("IDtmAuditTrailEvents::OnAuditTrailEvent"))
        {
            const std::string event = call.Utf8(1);
            const std::string changedTo = "<ChangedTo><AuditTrailVariable fdt:display=\"";
            const std::size_t to = event.find(changedTo);
            if (event.find("fdt:name=\"pressureDampingValue\"") != std::string::npos && to != std::string::npos)
                changes.push_back(event.substr(to + changedTo.size(),
                                               event.find('"', to + changedTo.size()) - to - changedTo.size()));
        }
        return changes;
    }

    static constexpr const char* kUploadStarted = "Upload started.";
    // An audit event of the DTM's own, the form of the checkpoints' entries.
    std::string m_eventTemplate;
    int m_checkpoints = 0;
    std::unique_ptr<GatedChannel> m_gatedChannel = std::make_unique<GatedChannel>(m_device);
    GatedWire& m_gate = m_gatedChannel->Gate();
};

} // namespace modtest
