// The DTM library with its HART device model end to end: registered into a
// temporary registry, created by ProgID with CoCreateInstance on the fake
// frame's thread, handed the frame's HART channel with a simulated KR70 at
// the far end of the wire, and driven as a frame and its controls drive it:
// upload, edit and download, the identity check with the consistent online
// read, the exported variables of the parameter document, and the data set
// with the device model's section.
#include "Contracts/UiKinds.h"
#include "DtmE2EFixture.h"
#include "DtmTestSupport.h"

#include "DtmSpecific/TransmitterTestSupport.h"
#include "Contracts/EditSessionActions.h"
#include "support/FakeControl.h"
#include "support/FakeFrame.h"
#include "support/HartChannelHost.h"
#include "support/TestFiles.h"

#include "Platform/Clock.h"
#include "Platform/Fdt.h"
#include "Contracts/FrameworkInterfaces.h"
#include "Platform/Messages.h"
#include "Platform/ObjIdl.h"

#include "tools/HartSimulator/SimulatedTransmitter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <regex>
#include <set>
#include <thread>

using namespace modtest;
using testsupport::FakeControl;
using testsupport::FakeFrame;
using testsupport::ToUtf8;

namespace
{
constexpr char16_t kOnlineControl[] = u"KR70OnlineUI.UICtrl";

// A wire device that hands every request to the simulated transmitter and
// runs a test's action (on the frame's thread, where the channel calls its
// device) before the n-th request is answered.
class WatchedDevice : public hartsim::IHartWireDevice
{
public:
    explicit WatchedDevice(std::shared_ptr<hartsim::SimulatedTransmitter> device) : m_device(std::move(device)) {}
    std::optional<hartsim::WireReply> Exchange(std::span<const std::uint8_t> request) override
    {
        const int number = ++m_requests;
        if (number == m_trigger.load() && m_action)
            m_action();
        return m_device->Exchange(request);
    }
    void Before(int request, std::function<void()> action)
    {
        m_action = std::move(action);
        m_trigger = m_requests.load() + request;
    }

private:
    std::shared_ptr<hartsim::SimulatedTransmitter> m_device;
    std::atomic<int> m_requests{0};
    std::atomic<int> m_trigger{-1};
    std::function<void()> m_action;
};

// A one-shot gate any thread can open and wait for (real time).
class Gate
{
public:
    void Open()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_open = true;
        }
        m_changed.notify_all();
    }
    bool Wait(std::chrono::milliseconds timeout = testsupport::kDefaultWait)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, timeout, [&] { return m_open; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = false;
};

// The value bytes of one parameter in a memory's hexadecimal text, in wire order.
std::string WireHex(const std::string& memoryHex, const std::string& name)
{
    std::uint32_t id = 0;
    for (const auto& parameter : kr70::transmitter::PrimitiveParameters())
        if (parameter.name == name)
            id = parameter.id;
    if (name == "tag")
        id = 2;
    return transmittertest::WireHex(memoryHex, id);
}

std::string Hex(const std::vector<std::uint8_t>& bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (std::uint8_t byte : bytes)
    {
        text += digits[byte >> 4];
        text += digits[byte & 0xF];
    }
    return text;
}

// Device values that differ from the DTM's start values.
void Commission(hartsim::SimulatedTransmitter& device)
{
    ASSERT_TRUE(device.SetNumber("pressureDampingValue", 2.5));
    ASSERT_TRUE(device.SetNumber("upperRange_value", 250));
    ASSERT_TRUE(device.SetNumber("lowerRange_value", 5));
    ASSERT_TRUE(device.SetNumber("final_assembly_number", 654321));
    ASSERT_TRUE(device.SetText("tag", "KR70 PT1"));
    ASSERT_TRUE(device.SetText("descriptor", "LINE4 DIFF PRESS"));
}

// How the simulated device starts: with the values it has when delivered, or
// commissioned (Commission).
enum class Device
{
    AsDelivered,
    Commissioned,
};
// Whether the online control registers itself with the DTM once it is set up.
enum class Control
{
    None,
    Registered,
};

class DeviceModelEndToEnd : public DtmFixture
{
protected:
    void SetUp() override
    {
        DtmFixture::SetUp();
        m_frame.Run([&] { m_channel = std::make_unique<testsupport::HartChannelHost>(m_frame.Thread(), m_wire); });
    }

    void TearDown() override
    {
        DtmFixture::TearDown();
        m_control.reset();
        m_frame.Run([&] { m_channel.reset(); });
    }

    // ... and SetCommunication with the frame's HART channel.
    void SetUpWithChannel(IDtm* dtm) { SetUpWithCommunication(dtm, m_channel->Communication()); }

    // The opening most tests share: the device commissioned or as delivered,
    // a DTM created and set up with the frame's HART channel, and with
    // Control::Registered the online control (m_control) registered with it.
    // Null when no DTM was created.
    IDtm* OpenDtm(Device device, Control control = Control::None)
    {
        if (device == Device::Commissioned)
            Commission(*m_device);
        IDtm* dtm = CreateDtm();
        if (dtm == nullptr)
            return nullptr;
        SetUpWithChannel(dtm);
        if (control == Control::Registered)
        {
            m_control = std::make_unique<FakeControl>();
            RegisterOnlineControl(dtm, *m_control);
        }
        return dtm;
    }

    // Upload or download by the frame; true when the DTM reported success.
    bool Transfer(IDtm* dtm, bool upload, const std::u16string& invokeId)
    {
        const char* event = upload ? "IDtmEvents::OnUploadFinished" : "IDtmEvents::OnDownloadFinished";
        const std::size_t before = m_frame.Log().Count(event);
        const std::size_t unlocks = m_frame.Log().Count("IFdtContainer::UnlockDataSet");
        const VARIANT_BOOL accepted = OnFrame([&](VARIANT_BOOL* r) {
            const _com_ptr_t<IDtmOnlineParameter> online(dtm);
            return upload ? online->UploadRequest(Text(invokeId.c_str()), nullptr, r)
                          : online->DownloadRequest(Text(invokeId.c_str()), nullptr, r);
        });
        EXPECT_EQ(accepted, VARIANT_TRUE);
        const auto finished = m_frame.Log().WaitForCalls(event, before + 1);
        if (!finished)
            return false;
        // The transfer's last step gives the data set back (after a save
        // request when it changed): the worker is done with the memories.
        EXPECT_TRUE(m_frame.Log().WaitForCalls("IFdtContainer::UnlockDataSet", unlocks + 1));
        EXPECT_EQ(finished->Text(0), invokeId);
        return finished->Text(1) == u"-1"; // VARIANT_TRUE
    }

    // The tag in the DTM's saved data set, and in the transmitter, in wire order.
    std::string DataSetTag(IDtm* dtm) { return WireHex(Section(SaveDataSet(dtm), "OfflineData"), "tag"); }
    std::string DeviceTag() { return Hex(*m_device->GetBytes("tag")); }

    // With the faults gone, an upload brings the device's values again.
    void ExpectACleanUploadToBringTheDevicesTag(IDtm* dtm)
    {
        ASSERT_TRUE(Transfer(dtm, true, u"upload-clean"));
        EXPECT_EQ(DataSetTag(dtm), DeviceTag());
    }

    // A value typed into the data set and applied, as the offline control does.
    void EditAndApply(IDtm* dtm, ULONG parameterId, const std::u16string& value)
    {
        const std::u16string error = m_frame.Run([&] {
            BSTR text = nullptr;
            EXPECT_EQ(As<IParameterAccess>(dtm)->_SetParameterValue(kUiKindOffline, static_cast<LONG>(parameterId),
                                                                    Text(value.c_str()), &text),
                      S_OK);
            return Take(text);
        });
        EXPECT_EQ(ToUtf8(error), "");
        const std::size_t unlocks = m_frame.Log().Count("IFdtContainer::UnlockDataSet");
        EXPECT_EQ(OnFrame([&](VARIANT_BOOL* r) {
                      return As<IParameterAccess>(dtm)->_ManageEditSession(kUiKindOffline, EditActionApply, Text(u""),
                                                                           r);
                  }),
                  VARIANT_TRUE);
        // The worker commits the edit, then asks the frame to save the
        // changed data set under a lock of its own, which it gives back last.
        EXPECT_TRUE(m_frame.Log().WaitForCalls("IFdtContainer::UnlockDataSet", unlocks + 1));
    }

    // The control registers itself from its own thread; the DTM's
    // notifications reach it there.
    void RegisterOnlineControl(IDtm* dtm, FakeControl& control)
    {
        ASSERT_NO_FATAL_FAILURE(
            RegisterControlFromItsThread(m_frame, dtm, control, kOnlineControl, u"invoke-online"));
    }

    // What the control does when the frame closes it.
    void UnregisterOnlineControl(IDtm* dtm)
    {
        EXPECT_EQ(OnFrame([&](VARIANT_BOOL* r) {
                      return As<IDTMBaseServices>(dtm)->_UnregisterActiveXControl(Text(u"invoke-online"), VARIANT_FALSE,
                                                                                  r);
                  }),
                  VARIANT_TRUE);
    }

    std::shared_ptr<hartsim::SimulatedTransmitter> m_device = std::make_shared<hartsim::SimulatedTransmitter>();
    std::shared_ptr<WatchedDevice> m_wire = std::make_shared<WatchedDevice>(m_device);
    std::unique_ptr<testsupport::HartChannelHost> m_channel;
    std::unique_ptr<FakeControl> m_control;
};

const char* const kMainValues[] = {"pressureDampingValue", "upperRange_value", "lowerRange_value",
                                   "final_assembly_number", "tag", "descriptor"};
} // namespace

TEST_F(DeviceModelEndToEnd, UploadFillsBothMemoriesWithTheDevicesValuesAndADownloadedEditIsReadBack)
{
    IDtm* dtm = OpenDtm(Device::Commissioned);
    ASSERT_NE(dtm, nullptr);

    ASSERT_TRUE(Transfer(dtm, true, u"upload-1"));
    std::string dataSet = SaveDataSet(dtm);
    const std::string offline = Section(dataSet, "OfflineData");
    ASSERT_FALSE(offline.empty());
    // The data set holds the device's values, and the online memory the same.
    EXPECT_EQ(Section(dataSet, "OnlineData"), offline);
    for (const char* name : kMainValues)
        EXPECT_EQ(WireHex(offline, name), Hex(*m_device->GetBytes(name))) << name;

    // An edited damping value goes to the device with the download.
    const ULONG damping = 21;
    EditAndApply(dtm, damping, u"3.750");
    ASSERT_TRUE(Transfer(dtm, false, u"download-1"));
    EXPECT_EQ(m_device->GetNumber("pressureDampingValue"), 3.75);

    // Another edit, not downloaded: the next upload brings the device's value back.
    EditAndApply(dtm, damping, u"9.000");
    ASSERT_TRUE(Transfer(dtm, true, u"upload-2"));
    dataSet = SaveDataSet(dtm);
    EXPECT_EQ(WireHex(Section(dataSet, "OfflineData"), "pressureDampingValue"),
              Hex(*m_device->GetBytes("pressureDampingValue")));
    EXPECT_EQ(Section(dataSet, "OnlineData"), Section(dataSet, "OfflineData"));
    EXPECT_EQ(m_frame.Log().Count("IDtmEvents::OnErrorMessage"), 0u);
    EXPECT_EQ(Dispose(dtm), 0u);
}

TEST_F(DeviceModelEndToEnd, AnUploadAbortedByTheFrameRestoresTheDataSetAsItWasBefore)
{
    IDtm* dtm = OpenDtm(Device::Commissioned, Control::Registered);
    ASSERT_NE(dtm, nullptr);
    FakeControl& control = *m_control;
    const std::string before = Section(SaveDataSet(dtm), "OfflineData");

    // The frame cancels while the fifth request of the run is on the wire
    // (connection, identity, then three parameters read).
    m_wire->Before(5, [&] {
        VARIANT_BOOL done = VARIANT_FALSE;
        As<IDtmOnlineParameter>(dtm)->CancelAction(Text(u"upload-1"), &done);
    });
    ASSERT_EQ(OnFrame([&](VARIANT_BOOL* r) {
                  return As<IDtmOnlineParameter>(dtm)->UploadRequest(Text(u"upload-1"), nullptr, r);
              }),
              VARIANT_TRUE);
    // The cancelled upload ends for the frame once, as failed, after its run
    // has restored the data set; the controls hear that one end, "Canceled",
    // naming the upload.
    ASSERT_TRUE(m_frame.Log().WaitForCalls("IDtmEvents::OnUploadFinished", 1));
    ASSERT_TRUE(control.WaitForNotification(503, 1));
    const auto notes = control.Notifications();
    std::vector<std::string> ends;
    for (const auto& note : notes)
        if (note.id == 503)
            ends.push_back(ToUtf8(note.text));
    EXPECT_EQ(ends, std::vector<std::string>{"Canceled\tupload-1"});

    const std::string dataSet = SaveDataSet(dtm);
    EXPECT_EQ(Section(dataSet, "OfflineData"), before);
    EXPECT_NE(WireHex(before, "tag"), Hex(*m_device->GetBytes("tag")));
    ASSERT_EQ(m_frame.Log().Count("IDtmEvents::OnUploadFinished"), 1u);
    EXPECT_EQ(m_frame.Log().Last("IDtmEvents::OnUploadFinished")->Utf8(1), "0");
    UnregisterOnlineControl(dtm);
    EXPECT_EQ(Dispose(dtm), 0u);
}

TEST_F(DeviceModelEndToEnd, TheOnlineViewChecksTheIdentityAndReadsAConsistentOnlineDataSet)
{
    IDtm* dtm = OpenDtm(Device::Commissioned, Control::Registered);
    ASSERT_NE(dtm, nullptr);
    FakeControl& control = *m_control;
    const std::string before = SaveDataSet(dtm);

    EXPECT_EQ(OnFrame([&](VARIANT_BOOL* r) {
                  return As<IParameterAccess>(dtm)->_ManageEditSession(kUiKindOnline, EditActionStart, Text(u""), r);
              }),
              VARIANT_TRUE);
    const auto result = control.WaitForNotification(142);
    ASSERT_TRUE(result);
    EXPECT_EQ(ToUtf8(result->text), "success");

    std::vector<LONG> order;
    std::string identity;
    for (const auto& note : control.Notifications())
        if (note.id == 150 || note.id == 151 || (note.id >= 140 && note.id <= 142))
        {
            if (order.empty() || order.back() != note.id)
                order.push_back(note.id);
            if (note.id == 151)
                identity = ToUtf8(note.text);
        }
    // Identity check started and passed; consistency read started, progress, end.
    EXPECT_EQ(order, (std::vector<LONG>{150, 151, 141, 140, 142}));
    EXPECT_EQ(identity, "1");

    // The identity went over the wire (command 0). The consistent read takes
    // the online parameters with value relations, of which the KR70 has
    // none, so it reads nothing more; the data set is untouched.
    std::set<int> commands;
    for (const hartsim::RequestFrame& request : m_device->ReceivedRequests())
        commands.insert(request.command);
    EXPECT_EQ(commands, std::set<int>{0});
    const std::string after = SaveDataSet(dtm);
    EXPECT_EQ(Section(after, "OfflineData"), Section(before, "OfflineData"));
    UnregisterOnlineControl(dtm);
    EXPECT_EQ(Dispose(dtm), 0u);
}

TEST_F(DeviceModelEndToEnd, TheParameterDocumentExportsNoVariablesAndImportsNoneOfAFramesVariables)
{
    IDtm* dtm = CreateDtm();
    ASSERT_NE(dtm, nullptr);
    SetUpToConfigured(dtm);
    const std::string before = SaveDataSet(dtm);

    const std::string document = m_frame.Run([&] {
        BSTR text = nullptr;
        EXPECT_EQ(As<IDtmParameter>(dtm)->GetParameters(Text(u"FDT"), &text), S_OK);
        return ToUtf8(Take(text));
    });
    ASSERT_NE(document.find("DtmDevice"), std::string::npos) << document;
    // This transmitter exports no variables: no section with variables.
    EXPECT_EQ(document.find("DtmVariable "), std::string::npos) << document;

    // A frame's document that names a parameter of the device as writable
    // variable changes nothing: only exported variables are taken.
    std::string changed = document;
    const std::string variable =
        "<ExportedVariables><fdt:DtmVariables><fdt:DtmVariable name=\"pressureDampingValue\" readAccess=\"1\" "
        "writeAccess=\"1\"><fdt:Variant><fdt:NumberData number=\"7.5\"/></fdt:Variant></fdt:DtmVariable>"
        "</fdt:DtmVariables></ExportedVariables>";
    const std::size_t end = changed.find("</DtmDevice>");
    ASSERT_NE(end, std::string::npos) << document;
    changed.insert(end, variable);
    const std::u16string changedText(changed.begin(), changed.end());
    OnFrame([&](VARIANT_BOOL* r) {
        return As<IDtmParameter>(dtm)->SetParameters(Text(u"FDT"), Text(changedText.c_str()), r);
    });
    const std::string after = SaveDataSet(dtm);
    EXPECT_EQ(Section(after, "OnlineData"), Section(before, "OnlineData"));
    EXPECT_EQ(Section(after, "OfflineData"), Section(before, "OfflineData"));
    EXPECT_EQ(Dispose(dtm), 0u);
}

TEST_F(DeviceModelEndToEnd, ASavedDataSetLoadsIntoANewDtmWholeAndADataSetOfAnotherLayoutIsRefusedWhole)
{
    IDtm* source = OpenDtm(Device::Commissioned);
    ASSERT_NE(source, nullptr);
    ASSERT_TRUE(Transfer(source, true, u"upload-1"));
    const std::string saved = SaveDataSet(source);
    Dispose(source);

    IDtm* loaded = CreateDtm();
    ASSERT_NE(loaded, nullptr);
    ASSERT_EQ(LoadDataSet(loaded, saved), S_OK);
    EXPECT_EQ(State(loaded), "ExistingCreated");
    EXPECT_EQ(Environment2(loaded), VARIANT_TRUE);
    EXPECT_EQ(OnFrame([&](VARIANT_BOOL* r) { return loaded->Config(Text(kUserInformation), r); }), VARIANT_TRUE);
    EXPECT_EQ(m_frame.Run([&] { return As<IPersistStreamInit>(loaded)->IsDirty(); }), S_FALSE);
    const std::string again = SaveDataSet(loaded);
    EXPECT_EQ(Section(again, "OnlineData"), Section(saved, "OnlineData"));
    EXPECT_EQ(Section(again, "OfflineData"), Section(saved, "OfflineData"));
    EXPECT_EQ(again, saved);
    Dispose(loaded);

    // Same length everywhere, so the stream's counts still hold.
    std::string otherVersion = saved;
    const std::string version = Wide("<DeviceModel version=");
    const std::size_t at = otherVersion.find(version);
    ASSERT_NE(at, std::string::npos);
    const std::size_t digit = at + version.size() + 2; // after the quote
    ASSERT_EQ(otherVersion[digit], '1');
    otherVersion[digit] = '2';
    // One byte moved from the online buffer to the offline one.
    std::string otherLayout = saved;
    const std::size_t onlineEnd = otherLayout.find(Wide("</OnlineData>"));
    ASSERT_NE(onlineEnd, std::string::npos);
    const std::string lastByte = otherLayout.substr(onlineEnd - 4, 4);
    otherLayout.erase(onlineEnd - 4, 4);
    const std::size_t offlineEnd = otherLayout.find(Wide("</OfflineData>"));
    otherLayout.insert(offlineEnd, lastByte);

    for (const auto& [name, bytes] : {std::pair{"another version", otherVersion}, {"another layout", otherLayout}})
    {
        SCOPED_TRACE(name);
        IDtm* dtm = CreateDtm();
        ASSERT_NE(dtm, nullptr);
        EXPECT_EQ(LoadDataSet(dtm, bytes), E_FAIL);
        EXPECT_EQ(State(dtm), "") << "no device type taken from the refused data set";
        // Set up anew, the DTM holds a new data set, not a part of the refused one.
        SetUpToConfigured(dtm);
        const std::string fresh = SaveDataSet(dtm);
        EXPECT_NE(Section(fresh, "OfflineData"), Section(saved, "OfflineData"));
        EXPECT_EQ(Section(fresh, "OnlineData"), Section(fresh, "OfflineData"));
        Dispose(dtm);
    }
}


// A control on another thread registered by the frame with the proxy the
// frame holds of it. Its notification is delivered while the frame's thread
// is busy with the frame's own work, which then releases the DTM: the
// delivery must not need the frame's thread, or the release would wait for
// ever for the notification thread (which waits for the frame).
TEST_F(DeviceModelEndToEnd, AReleaseWithAControlRegisteredByTheFrameAsAProxyEndsWhileANotificationIsInFlight)
{
    IDtm* dtm = OpenDtm(Device::Commissioned);
    ASSERT_NE(dtm, nullptr);
    FakeControl control;
    EXPECT_EQ(OnFrame([&](VARIANT_BOOL* r) {
                  // The DTM takes over the caller's reference.
                  IDtmActiveXControl* proxy = control.Get<IDtmActiveXControl>().Detach();
                  return As<IDTMBaseServices>(dtm)->_RegisterActiveXControl(Text(kOnlineControl),
                                                                            Text(u"invoke-online"), proxy,
                                                                            VARIANT_FALSE, r);
              }),
              VARIANT_TRUE);
    control.Thread().Flush();

    // The control's thread serves nothing until the release is under way; it
    // notes when the first call for the control (the upload's first
    // notification) is waiting in its queue.
    auto callWaiting = std::make_shared<Gate>();
    auto releaseControl = std::make_shared<Gate>();
    control.Thread().Post([callWaiting, releaseControl] {
        MSG msg{};
        const auto deadline = std::chrono::steady_clock::now() + testsupport::kDefaultWait;
        while (!PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        callWaiting->Open();
        releaseControl->Wait(std::chrono::seconds(120));
    });
    ASSERT_TRUE(Transfer(dtm, true, u"upload-1"));
    ASSERT_TRUE(callWaiting->Wait());

    // The frame releases the DTM (communication first, as it must); once it
    // asked the frame to close the control, the control's thread goes on.
    std::promise<ULONG> released;
    std::future<ULONG> result = released.get_future();
    std::thread frameRelease([&] { released.set_value(Dispose(dtm)); });
    const bool closeAsked = m_frame.Log().WaitForCall("IFdtActiveX::CloseActiveXControlRequest").has_value();
    releaseControl->Open();
    if (result.wait_for(std::chrono::seconds(60)) != std::future_status::ready)
    {
        // The frame's thread is stuck for good: nothing can be cleaned up.
        ADD_FAILURE() << "the DTM's release hangs while a notification is in flight";
        std::fflush(stdout);
        std::_Exit(1);
    }
    frameRelease.join();
    EXPECT_TRUE(closeAsked);
    EXPECT_EQ(result.get(), 0u);
    // The notification went to the control on its own thread.
    const auto started = control.WaitForNotification(501);
    ASSERT_TRUE(started);
    EXPECT_EQ(started->threadId, control.ThreadId());
}

// The frame's channel accepts the DTM's connect and never answers it: the
// frame's release still ends (once the connect's time limit has run out, the
// shutdown goes on) and the DTM object goes with its last reference.
TEST_F(DeviceModelEndToEnd, AReleaseWhileTheConnectIsUnansweredEndsAndLeavesNoObject)
{
    IDtm* dtm = OpenDtm(Device::AsDelivered);
    ASSERT_NE(dtm, nullptr);
    // The connect's time limit (60 s) runs on a manual clock, started where
    // the system clock stands and moved on a second at a time until the
    // shutdown has ended, so that the limit passes without a minute of real
    // waiting. The release that follows runs on the system clock again.
    Kr70ManualClock clock(Kr70GetClock().NowMilliseconds());
    Kr70SetClock(&clock);
    struct SystemClockBack
    {
        ~SystemClockBack() { Kr70SetClock(nullptr); }
    } systemClockBack;

    m_channel->Channel().SetAnswer(hartchannel::RequestKind::Connect, hartchannel::Answer::Never());
    EXPECT_EQ(OnFrame([&](VARIANT_BOOL* r) {
                  return As<IDtmOnlineParameter>(dtm)->UploadRequest(Text(u"upload-1"), nullptr, r);
              }),
              VARIANT_TRUE);
    // Generous bound: the worker asks for the connection at once.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    auto connectAccepted = [&] {
        for (const std::string& line : m_channel->Events())
            if (line.find("Connect") != std::string::npos && line.find("never answered") != std::string::npos)
                return true;
        return false;
    };
    while (!connectAccepted() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(connectAccepted());
    // The worker waits for the connect until its time limit runs out; the
    // shutdown ends after it.
    EXPECT_EQ(OnFrame([&](VARIANT_BOOL* r) { return dtm->PrepareToReleaseCommunication(r); }), VARIANT_TRUE);
    // Generous real bound for the sixty advances.
    const auto prepared = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (m_frame.Log().Count("IDtmEvents::OnPreparedToReleaseCommunication") == 0 &&
           std::chrono::steady_clock::now() < prepared)
    {
        clock.Advance(1000);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_EQ(m_frame.Log().Count("IDtmEvents::OnPreparedToReleaseCommunication"), 1u);
    Kr70SetClock(nullptr);
    EXPECT_EQ(OnFrame([&](VARIANT_BOOL* r) { return dtm->ReleaseCommunication(r); }), VARIANT_TRUE);
    EXPECT_EQ(Dispose(dtm), 0u);
    // The upload that never got its connection ended as failed.
    const auto finished = m_frame.Log().Last("IDtmEvents::OnUploadFinished");
    ASSERT_TRUE(finished);
    EXPECT_EQ(finished->Text(1), u"0");
    // The channel still holds the events sink of the unanswered connect; once
    // it lets go, the library has no object left and may be unloaded, as a
    // frame checks before it does (generous bound).
    m_frame.Run([&] { m_channel.reset(); });
    EXPECT_EQ(m_library.CanUnloadWithin(std::chrono::seconds(30)), S_OK);
}

// A control's start of a method the device does not have is taken by the
// worker, which finds no method of that name and logs it; the DTM goes on
// working.
TEST_F(DeviceModelEndToEnd, AStartOfAnUnknownMethodIsLoggedAndTheDtmGoesOnWorking)
{
    IDtm* dtm = OpenDtm(Device::AsDelivered);
    ASSERT_NE(dtm, nullptr);
    const std::size_t logStart = ReadFile(DtmLogFile(AppData().Path())).size();
    EXPECT_EQ(OnFrame([&](VARIANT_BOOL* r) {
                  return As<IMethodInteraction>(dtm)->_StartMethod(Text(kOnlineControl), Text(u"ZeroTrim"), r);
              }),
              VARIANT_TRUE);
    // The worker logs it (generous bound).
    std::string log;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (log.find("ZeroTrim") == std::string::npos && std::chrono::steady_clock::now() < deadline)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        log = ReadFile(DtmLogFile(AppData().Path())).substr(logStart);
    }
    EXPECT_NE(log.find("no id for name ZeroTrim found"), std::string::npos) << log;
    EXPECT_EQ(State(dtm), "CommunicationSet");
    EXPECT_FALSE(Section(SaveDataSet(dtm), "OfflineData").empty());
    EXPECT_EQ(Dispose(dtm), 0u);
}

namespace
{
// The error messages the frame received since the first `from` of them.
std::vector<std::string> ErrorMessages(FakeFrame& frame, std::size_t from = 0)
{
    std::vector<std::string> texts;
    const auto calls = frame.Log().Calls("IDtmEvents::OnErrorMessage");
    for (std::size_t i = from; i < calls.size(); ++i)
        texts.push_back(calls[i].Utf8(1));
    return texts;
}

bool AnyContains(const std::vector<std::string>& texts, const std::string& part)
{
    return std::any_of(texts.begin(), texts.end(),
                       [&](const std::string& text) { return text.find(part) != std::string::npos; });
}
} // namespace

TEST_F(DeviceModelEndToEnd, AnUploadWhoseReadTheDeviceRefusesFailsAndTellsTheFrameWhichCommandAndWhy)
{
    IDtm* dtm = OpenDtm(Device::Commissioned);
    ASSERT_NE(dtm, nullptr);
    const std::string before = Section(SaveDataSet(dtm), "OfflineData");

    struct Row
    {
        const char* name;
        hartsim::InjectedFault fault;
        const char* reason;
    };
    const Row rows[] = {
        {"error code", {hartsim::FaultKind::ResponseCode, 13, 1, 64}, "response code 64"},
        {"device communication error", {hartsim::FaultKind::ResponseCode, 13, 1, 0x88}, "communication error"},
        {"busy beyond the retries", {hartsim::FaultKind::Busy, 13, 12}, "stayed busy"},
    };
    int run = 0;
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        const std::size_t errors = m_frame.Log().Count("IDtmEvents::OnErrorMessage");
        ASSERT_TRUE(m_device->InjectFault(row.fault));
        EXPECT_FALSE(Transfer(dtm, true, u"upload-" + std::u16string(1, u'1' + run++)));
        // The data set is as it was: the tag read failed, nothing of the run stays.
        const std::string offline = Section(SaveDataSet(dtm), "OfflineData");
        EXPECT_EQ(offline, before);
        EXPECT_NE(WireHex(offline, "tag"), Hex(*m_device->GetBytes("tag")));
        const std::vector<std::string> texts = ErrorMessages(m_frame, errors);
        EXPECT_TRUE(AnyContains(texts, "13")) << ::testing::PrintToString(texts);
        EXPECT_TRUE(AnyContains(texts, row.reason)) << ::testing::PrintToString(texts);
        m_device->ClearFaults();
    }
    ExpectACleanUploadToBringTheDevicesTag(dtm);
    EXPECT_EQ(Dispose(dtm), 0u);
}

TEST_F(DeviceModelEndToEnd, TheIdentityReadRetriesABusyDeviceAndAnUnreachableOneIsNotCalledAnotherDevice)
{
    IDtm* dtm = OpenDtm(Device::Commissioned);
    ASSERT_NE(dtm, nullptr);
    // The channel's own command 0 finds the device when it connects; the
    // identity read is the second command 0 of the run.
    ASSERT_TRUE(m_device->InjectFault({hartsim::FaultKind::Busy, 0, 1, 0, 1}));
    EXPECT_TRUE(Transfer(dtm, true, u"upload-busy"));
    EXPECT_EQ(m_frame.Log().Count("IDtmEvents::OnErrorMessage"), 0u);

    // Connected now: the next command 0 is the identity read.
    ASSERT_TRUE(m_device->InjectFault({hartsim::FaultKind::NoAnswer, 0, 1}));
    EXPECT_FALSE(Transfer(dtm, false, u"download-unreached"));
    const std::vector<std::string> texts = ErrorMessages(m_frame);
    EXPECT_TRUE(AnyContains(texts, "could not be reached")) << ::testing::PrintToString(texts);
    EXPECT_TRUE(AnyContains(texts, "did not answer")) << ::testing::PrintToString(texts);
    EXPECT_FALSE(AnyContains(texts, "not the device that this DTM expects")) << ::testing::PrintToString(texts);
    EXPECT_EQ(Dispose(dtm), 0u);
}

// A faulty channel answers a command with a reply that names another one:
// the tag read (command 13) with the device's reply to command 0, and the
// identity read (command 0) with its own data labelled command 48. Neither
// is taken for the command asked: the frame hears that the device did not
// answer it, the upload leaves the data set as it was, the identity is not
// confirmed, and nothing of those replies reaches the data set.
TEST_F(DeviceModelEndToEnd, AReplyNamingAnotherCommandIsNoAnswerToTheCommandAsked)
{
    IDtm* dtm = OpenDtm(Device::Commissioned);
    ASSERT_NE(dtm, nullptr);
    const std::string before = Section(SaveDataSet(dtm), "OfflineData");
    const std::size_t logStart = ReadFile(DtmLogFile(AppData().Path())).size();

    std::size_t errors = m_frame.Log().Count("IDtmEvents::OnErrorMessage");
    m_channel->Channel().MixUpAnswers({13, 0, 0, 1});
    EXPECT_FALSE(Transfer(dtm, true, u"upload-mixed-up"));
    EXPECT_EQ(Section(SaveDataSet(dtm), "OfflineData"), before);
    std::vector<std::string> texts = ErrorMessages(m_frame, errors);
    EXPECT_TRUE(AnyContains(texts, "Command 13")) << ::testing::PrintToString(texts);
    EXPECT_TRUE(AnyContains(texts, "did not answer")) << ::testing::PrintToString(texts);
    const std::string log = ReadFile(DtmLogFile(AppData().Path())).substr(logStart);
    EXPECT_NE(log.find("The reply names command 0, the request was command 13"), std::string::npos) << log;

    // Connected now: the download's identity read is the next command 0.
    errors = m_frame.Log().Count("IDtmEvents::OnErrorMessage");
    m_channel->Channel().MixUpAnswers({0, 0, 48, 1});
    EXPECT_FALSE(Transfer(dtm, false, u"download-mixed-up"));
    texts = ErrorMessages(m_frame, errors);
    EXPECT_TRUE(AnyContains(texts, "did not answer")) << ::testing::PrintToString(texts);
    EXPECT_FALSE(AnyContains(texts, "not the device that this DTM expects")) << ::testing::PrintToString(texts);

    // A sound channel again.
    ExpectACleanUploadToBringTheDevicesTag(dtm);
    EXPECT_EQ(Dispose(dtm), 0u);
}

// The tag read (command 13: tag, descriptor, date in 21 bytes) answered
// "success" with fewer data bytes than it defines, none at all, or more: a
// reply without data is as short as can be (none of its values is written,
// "Reply too short" is logged as for a reply cut anywhere) and the read
// failed, so the upload ends as failed, as with a silent device, and the data
// set keeps its values; bytes beyond the command's are left aside (devices of
// later revisions send more).
TEST_F(DeviceModelEndToEnd, AReplyWithoutDataIsAShortReplyAndBytesBeyondTheCommandsAreLeftAside)
{
    IDtm* dtm = OpenDtm(Device::Commissioned);
    ASSERT_NE(dtm, nullptr);
    const std::string tagBefore = DataSetTag(dtm);
    const std::string deviceTag = DeviceTag();
    ASSERT_NE(tagBefore, deviceTag);
    struct Row
    {
        std::uint32_t bytes;
        const char* logged; // what the log says of the reply; null: nothing
        bool tagWritten;    // and the upload ended with success
    };
    const Row rows[] = {
        {0, "0 data bytes received", false},
        {3, "3 data bytes received", false},
        {30, nullptr, true},
    };
    int run = 0;
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.bytes);
        const std::size_t logStart = ReadFile(DtmLogFile(AppData().Path())).size();
        ASSERT_TRUE(m_device->InjectFault({hartsim::FaultKind::DataBytes, 13, 1, row.bytes}));
        EXPECT_EQ(Transfer(dtm, true, u"upload-" + std::u16string(1, u'a' + run++)), row.tagWritten);
        const std::string log = ReadFile(DtmLogFile(AppData().Path())).substr(logStart);
        if (row.logged != nullptr)
        {
            EXPECT_NE(log.find("Reply too short"), std::string::npos) << log;
            EXPECT_NE(log.find(row.logged), std::string::npos) << log;
        }
        else
        {
            EXPECT_EQ(log.find("Reply too short"), std::string::npos) << log;
        }
        EXPECT_EQ(DataSetTag(dtm), row.tagWritten ? deviceTag : tagBefore);
    }
    EXPECT_EQ(Dispose(dtm), 0u);
}

TEST_F(DeviceModelEndToEnd, ADownloadGoesOnPastAWarningAndOkToTheQuestionDownloadsTheUnappliedEdit)
{
    IDtm* dtm = OpenDtm(Device::Commissioned);
    ASSERT_NE(dtm, nullptr);
    ASSERT_TRUE(Transfer(dtm, true, u"upload-1"));
    m_frame.Log().SetText("IFdtDialog::UserDialog",
                          static_cast<const char16_t*>(testsupport::SampleDocument("UserMessageResult.xml")));

    // A damping value typed but not applied; the frame answers the question with OK.
    const ULONG damping = 21;
    const std::u16string error = m_frame.Run([&] {
        BSTR text = nullptr;
        EXPECT_EQ(As<IParameterAccess>(dtm)->_SetParameterValue(kUiKindOffline, static_cast<LONG>(damping),
                                                                Text(u"3.750"), &text),
                  S_OK);
        return Take(text);
    });
    EXPECT_EQ(ToUtf8(error), "");
    // Command 34 answers "set to nearest possible value", a warning: the
    // device took the value and the download goes on.
    ASSERT_TRUE(m_device->InjectFault({hartsim::FaultKind::ResponseCode, 34, 1, 8}));
    EXPECT_TRUE(Transfer(dtm, false, u"download-1"));
    EXPECT_EQ(m_frame.Log().Count("IFdtDialog::UserDialog"), 1u);
    EXPECT_EQ(m_device->GetNumber("pressureDampingValue"), 3.75);
    EXPECT_EQ(m_frame.Log().Count("IDtmEvents::OnErrorMessage"), 0u);
    // The edit is applied in the data set as well.
    EXPECT_EQ(WireHex(Section(SaveDataSet(dtm), "OfflineData"), "pressureDampingValue"), "40700000");
    EXPECT_EQ(Dispose(dtm), 0u);
}

namespace
{
// The description a control gets of an offline parameter, without its time
// stamp (the time of the value's last change).
std::string OfflineDescription(FakeFrame& frame, IDtm* dtm, LONG parameterId)
{
    const std::u16string description = frame.Run([&] {
        BSTR text = nullptr;
        LONG kind = 0;
        EXPECT_EQ(_com_ptr_t<IParameterAccess>(dtm)->_GetParameterDescription(kUiKindOffline, parameterId, &kind,
                                                                               &text),
                  S_OK);
        return Take(text);
    });
    return std::regex_replace(ToUtf8(description), std::regex(R"( timestamp=["'][^"']*["'])"), "");
}

std::string ValueOf(const std::string& description)
{
    std::smatch match;
    return std::regex_search(description, match, std::regex(R"( value=["']([^"']*)["'])")) ? match[1].str() : "?";
}
} // namespace

// Every DTM object of the process reads the one description of the
// transmitter; its values are its own, and the description outlives the
// release of any one object.
TEST_F(DeviceModelEndToEnd, TwoDtmsShareTheDescriptionButNeitherSeesTheOthersValuesNorItsRelease)
{
    // Damping (a number with a range), pressure unit (an enumeration), device
    // flags (bits), the descriptor (packed text), the pressure (its unit
    // follows the pressure unit) and the loop current (a unit of its own).
    const LONG ids[] = {21, 14, 12, 31, 15, 16};
    IDtm* first = CreateDtm();
    IDtm* second = CreateDtm();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    SetUpToConfigured(first);
    SetUpToConfigured(second);
    std::vector<std::string> untouched;
    for (LONG id : ids)
    {
        untouched.push_back(OfflineDescription(m_frame, second, id));
        EXPECT_EQ(OfflineDescription(m_frame, first, id), untouched.back()) << id;
    }

    EditAndApply(first, 21, u"3.5");
    EditAndApply(first, 31, u"SHARED");
    EditAndApply(first, 14, u"7");
    EXPECT_EQ(ValueOf(OfflineDescription(m_frame, first, 21)), "3.500");
    EXPECT_EQ(ValueOf(OfflineDescription(m_frame, first, 31)), "SHARED          ");
    EXPECT_EQ(ValueOf(OfflineDescription(m_frame, first, 14)), "7");
    // The pressure's unit follows the first object's pressure unit only.
    EXPECT_NE(OfflineDescription(m_frame, first, 15), untouched[4]);
    EXPECT_EQ(OfflineDescription(m_frame, first, 16), untouched[5]);
    for (std::size_t i = 0; i < std::size(ids); ++i)
        EXPECT_EQ(OfflineDescription(m_frame, second, ids[i]), untouched[i]) << ids[i];

    // The first object goes; the second and a new one still read the description.
    EXPECT_EQ(Dispose(first), 0u);
    IDtm* third = CreateDtm();
    ASSERT_NE(third, nullptr);
    SetUpToConfigured(third);
    for (std::size_t i = 0; i < std::size(ids); ++i)
    {
        EXPECT_EQ(OfflineDescription(m_frame, second, ids[i]), untouched[i]) << ids[i];
        EXPECT_EQ(OfflineDescription(m_frame, third, ids[i]), untouched[i]) << ids[i];
    }
    EXPECT_EQ(Dispose(second), 0u);
    EXPECT_EQ(Dispose(third), 0u);
}
