// Identification, upload and download against the simulated transmitter with
// the stand-in description: progress, audit trail, before-image, aborts,
// failures, the unapplied-data question and a release during an upload.
#include "HartTestFixture.h"

#include "DeviceModel/Hart/DownloadService.h"
#include "DeviceModel/Hart/HARTIdentificationService.h"
#include "DeviceModel/Parameters/PrimitiveParameter.h"
#include "DeviceModel/Hart/UploadService.h"
#include "Dtm/DeviceModel/IParameterBufferAdministration.h"
#include "Dtm/Core/PersistenceManager.h"
#include "support/InertAudit.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>

namespace harttest
{
namespace
{
using namespace testsupport;
using hartsim::FaultKind;

bool Contains(const std::u16string& text, const std::u16string& part)
{
    return text.find(part) != std::u16string::npos;
}

class AuditRecorder : public InertAudit
{
public:
    bool StartTransaction() override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++started;
        return accept;
    }
    bool StopTransaction() override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++stopped;
        return true;
    }
    void LogEvent(const Framework::CValidatedAuditTrailEvent& event) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        events.emplace_back(static_cast<const char16_t*>(event.Text()));
    }

    std::mutex m_mutex;
    bool accept = true;
    int started = 0;
    int stopped = 0;
    std::vector<std::u16string> events;
};

// The upload order of the tests: five parameters, each read by a command of its own.
const std::vector<ULONG> kUploadOrder = {kManufacturerId, kPressureValueId, kDampingId, kTagId, kByte0Id};
const int kUploadCommands[] = {0, 1, 15, 13, 142};

class TransferTest : public HartFixture
{
protected:
    TransferTest() : identification(&access)
    {
        identification.SetExpectedDevice(188, 125, 1);
        identification.SetSleeper([](DWORD) {});
        persistence.Initialize(&notifications, &notifications, &container, nullptr, nullptr);
        environment.communication = service.get();
        environment.parameters = &memories.registry;
        environment.commonServices = &memories.common;
        environment.notification = &notifications;
        environment.identification = &identification;
        environment.status = &notifications;
        environment.persistence = &persistence;
        environment.audit = &audit;
        environment.containerServices = &container;
        upload = std::make_unique<CHartUploadService>(environment);
        download = std::make_unique<CDownloadService>(environment);
        auto record = [this](DWORD milliseconds) {
            std::lock_guard<std::mutex> lock(sleepMutex);
            sleeps.push_back(milliseconds);
        };
        upload->SetSleeper(record);
        download->SetSleeper(record);
        for (ULONG id : kUploadOrder)
            upload->AddParameter(id);
    }

    bool Upload(bool& aborted)
    {
        return worker.Run([&] { return upload->PerformUploadFromDevice(aborted); });
    }
    std::vector<BYTE> Offline(ULONG id)
    {
        IParameter* parameter = memories.offline.GetParameter(id);
        return std::vector<BYTE>(parameter->GetData(), parameter->GetData() + parameter->GetSize());
    }
    void SetOffline(ULONG id, std::vector<BYTE> bytes)
    {
        memories.offline.GetPrimitiveParameter(id)->GetValueWrapper()->SetData(bytes.data(), kWholeValue);
    }
    std::vector<std::u16string> AuditTexts()
    {
        std::lock_guard<std::mutex> lock(audit.m_mutex);
        return audit.events;
    }

    CHARTIdentificationService identification;
    CPersistenceManager persistence;
    AuditRecorder audit;
    CUpDownLoadEnvironment environment;
    std::unique_ptr<CHartUploadService> upload;
    std::unique_ptr<CDownloadService> download;
};

TEST_F(TransferTest, IdentificationPassesForTheKR70AndFailsWhenAnIdentityByteDiffers)
{
    EXPECT_TRUE(worker.Run([&] { return identification.IsExpectedDeviceTypeConnected(); }));
    const BYTE expected[3][3] = {{189, 125, 1}, {188, 126, 1}, {188, 125, 2}};
    for (const auto& bytes : expected)
    {
        identification.SetExpectedDevice(bytes[0], bytes[1], bytes[2]);
        EXPECT_FALSE(worker.Run([&] { return identification.IsExpectedDeviceTypeConnected(); }));
    }
    // No HART access at all: false, not a crash.
    CHARTIdentificationService unwired(nullptr);
    EXPECT_FALSE(worker.Run([&] { return unwired.IsExpectedDeviceTypeConnected(); }));
}

TEST_F(TransferTest, UploadReadsTheListIntoTheDataSetWithProgress)
{
    bool aborted = true;
    EXPECT_TRUE(Upload(aborted));
    EXPECT_FALSE(aborted);
    EXPECT_EQ((std::vector<LONG>{0, 0, 20, 40, 60, 80, 99, 100}), notifications.Percents());
    EXPECT_FALSE(notifications.ProgressSteps().back().show);
    EXPECT_TRUE(notifications.ProgressSteps().front().show);
    // (Command 0 also serves the connect and the identity check.)
    for (size_t i = 1; i < kUploadOrder.size(); ++i)
        EXPECT_EQ(1u, Sent(kUploadCommands[i])) << "command " << kUploadCommands[i];
    EXPECT_EQ((std::vector<BYTE>{188}), Offline(kManufacturerId));
    EXPECT_EQ(0u, memories.countingOnline.Writes(kManufacturerId));
    EXPECT_EQ(2u, memories.registry.GetCurrentMemoryId());
    EXPECT_EQ(3, notifications.dataSetState);
    EXPECT_LT(0u, notifications.SaveRequests());
    EXPECT_EQ((std::vector<DWORD>{20}), sleeps);
    const auto events = AuditTexts();
    ASSERT_EQ(2u, events.size());
    EXPECT_TRUE(Contains(events[0], u"Upload started."));
    EXPECT_TRUE(Contains(events[1], u"Upload finished."));
}

TEST_F(TransferTest, AnAbortAfterTheThirdReadRestoresTheBeforeImage)
{
    SetOffline(kManufacturerId, {7});
    SetOffline(kDampingId, {0x00, 0x00, 0x80, 0x3F});
    int steps = 0;
    notifications.onProgress = [&](LONG) {
        if (++steps == 4) // the start, then the reads of the first three ids
            upload->Abort(_bstr_t(u"invoke"));
    };
    bool aborted = false;
    EXPECT_FALSE(Upload(aborted));
    EXPECT_TRUE(aborted);
    EXPECT_EQ(1u, Sent(15));
    EXPECT_EQ(0u, Sent(13));
    EXPECT_EQ(100, notifications.Percents().back());
    EXPECT_EQ((std::vector<BYTE>{7}), Offline(kManufacturerId));
    EXPECT_EQ((std::vector<BYTE>{0x00, 0x00, 0x80, 0x3F}), Offline(kDampingId));
    EXPECT_FALSE(memories.offline.IsModified());
    EXPECT_EQ(0u, notifications.SaveRequests());
    EXPECT_EQ(2u, memories.registry.GetCurrentMemoryId());
    ASSERT_EQ(2u, AuditTexts().size());
    EXPECT_TRUE(Contains(AuditTexts()[1], u"Upload aborted. Before image was applied."));

    // The abort is over: the next upload (with its own invoke id) runs through.
    notifications.onProgress = nullptr;
    upload->SetInvokeId(_bstr_t(u"next"));
    EXPECT_TRUE(Upload(aborted));
    EXPECT_FALSE(aborted);

    // An abort that arrives after a run ended does not cancel the next one.
    upload->Abort(_bstr_t(u"next"));
    upload->SetInvokeId(_bstr_t(u"third"));
    EXPECT_TRUE(Upload(aborted));
}

// The abort flag and the invoke id follow one set of rules for both
// transfers: an abort names no run (any invoke id stops the running one), a
// run that saw it clears it, and a new invoke id forgets one left over.
TEST_F(TransferTest, AbortAndInvokeIdFollowTheSameRulesForUploadAndDownload)
{
    for (ULONG id : {ULONG(kDampingId), ULONG(kTagId), ULONG(kByte0Id)})
        download->AddParameter(id);
    struct Case
    {
        const char* name;
        bool upload;
        int command; // a command of the order that the identity check does not send
        const char16_t* abortedText;
    };
    const Case cases[] = {{"upload", true, 1, u"Upload aborted."}, {"download", false, 34, u"Download aborted."}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto abort = [&](const char16_t* id) {
            c.upload ? upload->Abort(_bstr_t(id)) : download->Abort(_bstr_t(id));
        };
        auto start = [&](const char16_t* id) {
            c.upload ? upload->SetInvokeId(_bstr_t(id)) : download->SetInvokeId(_bstr_t(id));
        };
        auto run = [&](bool& aborted) {
            return worker.Run([&] {
                return c.upload ? upload->PerformUploadFromDevice(aborted) : download->PerformDownloadToDevice(aborted);
            });
        };
        bool aborted = false;

        // An abort given before the run stops it before its first parameter.
        start(u"first");
        abort(u"first");
        device->ClearHistory();
        EXPECT_FALSE(run(aborted));
        EXPECT_TRUE(aborted);
        EXPECT_EQ(0u, Sent(c.command));
        EXPECT_TRUE(Contains(AuditTexts().back(), c.abortedText));

        // That run cleared the flag: the next one runs through.
        EXPECT_TRUE(run(aborted));
        EXPECT_FALSE(aborted);
        EXPECT_EQ(1u, Sent(c.command));

        // A new invoke id forgets an abort that came between two runs.
        abort(u"second");
        start(u"third");
        EXPECT_TRUE(run(aborted));
        EXPECT_FALSE(aborted);

        // An abort during the run, whatever invoke id it names, ends it.
        int steps = 0;
        notifications.onProgress = [&](LONG) {
            if (++steps == 2) // the start, then the first parameter
                abort(u"another");
        };
        EXPECT_FALSE(run(aborted));
        EXPECT_TRUE(aborted);
        notifications.onProgress = nullptr;
        EXPECT_TRUE(run(aborted));
    }
}

TEST_F(TransferTest, AFailingReadStopsTheUploadAndRestoresTheBeforeImage)
{
    LogCapture log;
    SetOffline(kManufacturerId, {7});
    Inject(FaultKind::BadChecksum, 15, 1);
    bool aborted = true;
    EXPECT_FALSE(Upload(aborted));
    EXPECT_FALSE(aborted);
    EXPECT_EQ(0u, Sent(13));
    EXPECT_EQ((std::vector<BYTE>{7}), Offline(kManufacturerId));
    EXPECT_NE(100, notifications.Percents().back());
    EXPECT_EQ(1, log.Count("Error during upload"));
    EXPECT_LT(0u, notifications.SaveRequests());
    EXPECT_EQ(2u, memories.registry.GetCurrentMemoryId());
    ASSERT_EQ(2u, AuditTexts().size());
    EXPECT_TRUE(Contains(AuditTexts()[1], u"Error during Upload. Before image was applied."));
}

TEST_F(TransferTest, AReadTheDeviceRefusesFailsTheUploadAndRestoresTheBeforeImage)
{
    // Each way a device leaves a read undone: the upload fails at that read.
    struct Row
    {
        FaultKind fault;
        int count;
        std::uint32_t value;
    };
    const Row rows[] = {
        {FaultKind::ResponseCode, 1, 64},   // command not implemented
        {FaultKind::ResponseCode, 1, 0x88}, // the device's communication error
        {FaultKind::Busy, 12, 0},           // busy beyond the retries
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.value);
        LogCapture log;
        SetOffline(kManufacturerId, {7});
        SetOffline(kTagId, {1, 2, 3, 4, 5, 6});
        memories.offline.ResetModified();
        device->ClearHistory();
        const size_t errorsBefore = notifications.Errors().size();
        Inject(row.fault, 13, row.count, row.value);
        bool aborted = true;
        EXPECT_FALSE(Upload(aborted));
        EXPECT_FALSE(aborted);
        // The read of the tag (command 13) failed: no read after it, the data
        // set as it was before the run.
        EXPECT_EQ(0u, Sent(142));
        EXPECT_EQ((std::vector<BYTE>{7}), Offline(kManufacturerId));
        EXPECT_EQ((std::vector<BYTE>{1, 2, 3, 4, 5, 6}), Offline(kTagId));
        EXPECT_NE(100, notifications.Percents().back());
        EXPECT_EQ(1, log.Count("Error during upload"));
        EXPECT_TRUE(Contains(AuditTexts().back(), u"Error during Upload. Before image was applied."));
        // The frame hears which command failed.
        const auto errors = notifications.Errors();
        ASSERT_LT(errorsBefore, errors.size());
        bool named = false;
        for (size_t i = errorsBefore; i < errors.size(); ++i)
            named = named || Contains(errors[i], u"13");
        EXPECT_TRUE(named);
    }
}

TEST_F(TransferTest, TheIdentityReadRetriesABusyDeviceAndTellsAnUnreachableOneFromAnotherDevice)
{
    // Busy once, then the identity: the upload runs.
    ASSERT_TRUE(worker.Run([&] { return identification.IsExpectedDeviceTypeConnected(); })); // connected
    Inject(FaultKind::Busy, 0, 1);
    bool aborted = true;
    EXPECT_TRUE(Upload(aborted));
    EXPECT_TRUE(notifications.Errors().empty());

    // An identity read that fails: "could not be reached" with the reason,
    // never the wrong-device text; nothing is read.
    struct Row
    {
        FaultKind fault;
        int count;
        std::uint32_t value;
        const char16_t* reason;
    };
    const Row rows[] = {
        {FaultKind::Busy, 12, 0, u"HART_COMMUNICATION_DEVICE_BUSY"},
        {FaultKind::NoAnswer, 1, 0, u"HART_COMMUNICATION_NO_ANSWER"},
        {FaultKind::ResponseCode, 1, 0x88, u"HART_COMMUNICATION_DEVICE_COMM_ERROR"},
        {FaultKind::ResponseCode, 1, 64, u"HART_COMMUNICATION_RESPONSE_CODE_ERROR"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(static_cast<int>(row.fault));
        device->ClearHistory();
        const size_t before = notifications.Errors().size();
        Inject(row.fault, 0, row.count, row.value);
        EXPECT_FALSE(Upload(aborted));
        EXPECT_EQ(0u, Sent(1));
        const auto errors = notifications.Errors();
        ASSERT_EQ(before + 1, errors.size());
        EXPECT_TRUE(Contains(errors[before], u"IDENTIFICATION_DEVICE_NOT_REACHED"));
        EXPECT_TRUE(Contains(errors[before], row.reason));
        EXPECT_FALSE(Contains(errors[before], u"ERROR_CONNECTED_DEVICE"));
        device->ClearFaults();
    }
}

TEST_F(TransferTest, AWrongDeviceEndsTheUploadBeforeAnyRead)
{
    identification.SetExpectedDevice(188, 125, 9);
    audit.accept = false;
    bool aborted = true;
    EXPECT_FALSE(Upload(aborted));
    EXPECT_EQ((std::vector<LONG>{0, 100}), notifications.Percents());
    ASSERT_EQ(1u, notifications.Errors().size());
    EXPECT_TRUE(Contains(notifications.Errors()[0], u"ERROR_CONNECTED_DEVICE"));
    EXPECT_EQ(0u, Sent(1));
    // A refused audit transaction writes no audit entries.
    EXPECT_TRUE(AuditTexts().empty());
    EXPECT_EQ(0, audit.stopped);
}

TEST_F(TransferTest, AFailureBeforeTheBeforeImageLeavesTheMemoriesAlone)
{
    // A registry without the data set: selecting memory 1 fails before any image is taken.
    CParameters onlineOnly;
    onlineOnly.RegisterMemory(&memories.countingOnline, 2);
    onlineOnly.SelectMemoryById(2);
    SetBytes(kManufacturerId, {42});
    CUpDownLoadEnvironment broken = environment;
    broken.parameters = &onlineOnly;
    CHartUploadService service(broken);
    service.SetSleeper([](DWORD) {});
    service.AddParameter(kManufacturerId);
    bool aborted = false;
    EXPECT_FALSE(worker.Run([&] { return service.PerformUploadFromDevice(aborted); }));
    EXPECT_EQ((std::vector<BYTE>{42}), Bytes(kManufacturerId));
    EXPECT_EQ(&memories.countingOnline, onlineOnly.GetCurrentMemory());
}

TEST_F(TransferTest, AReleaseDuringAnUploadEndsItInBoundedTimeAndRestoresTheData)
{
    SetOffline(kManufacturerId, {7});
    std::promise<void> secondRead;
    int steps = 0;
    notifications.onProgress = [&](LONG) {
        if (++steps == 3) // after the second read: the channel stops answering
        {
            channel->Channel().SetAnswer(hartchannel::RequestKind::Transaction, hartchannel::Answer::Never());
            secondRead.set_value();
        }
    };
    bool aborted = false;
    std::future<bool> result = std::async(std::launch::async, [&] { return Upload(aborted); });
    secondRead.get_future().wait();
    // The DTM's shutdown: the provider ends every wait for the frame's answers.
    provider->Terminate();
    ASSERT_EQ(std::future_status::ready, result.wait_for(std::chrono::seconds(30)));
    EXPECT_FALSE(result.get());
    EXPECT_EQ((std::vector<BYTE>{7}), Offline(kManufacturerId));
    EXPECT_EQ(2u, memories.registry.GetCurrentMemoryId());
    EXPECT_FALSE(service->IsCommunicating());
}

TEST_F(TransferTest, DownloadAsksWhetherToApplyUnappliedEditsFirst)
{
    // No edits: no question.
    EXPECT_TRUE(download->HandleUnappliedData());
    EXPECT_TRUE(container.Messages().empty());

    memories.offline.GetPrimitiveParameter(kDampingId)->GetValueWrapper()->SetFloat(3.0f, kWholeValue);
    ASSERT_TRUE(memories.offline.IsEditModified());
    container.answer = u"buttonCancel";
    EXPECT_FALSE(download->HandleUnappliedData());
    EXPECT_TRUE(memories.offline.IsEditModified());
    ASSERT_EQ(1u, container.Messages().size());
    EXPECT_TRUE(Contains(container.Messages()[0], u"messageQuestion"));
    EXPECT_TRUE(Contains(container.Messages()[0], u"buttonsOkCancel"));
    EXPECT_TRUE(Contains(container.Messages()[0], u"DOWNLOAD_SERVICE_UNAPPLIED_DATA"));

    // The question asks whether to apply the edits first: OK lets the
    // download go on; the DTM commits them on its worker, not the question.
    container.answer = u"buttonOk";
    EXPECT_TRUE(download->HandleUnappliedData());
    EXPECT_TRUE(memories.offline.IsEditModified());
    EXPECT_FALSE(memories.offline.IsModified());

    // The upload drops unapplied edits without asking.
    memories.offline.GetPrimitiveParameter(kDampingId)->GetValueWrapper()->SetFloat(3.0f, kWholeValue);
    EXPECT_TRUE(upload->HandleUnappliedData());
    EXPECT_FALSE(memories.offline.IsEditModified());
    EXPECT_EQ(2u, container.Messages().size());
}

TEST_F(TransferTest, DownloadWritesTheDataSetAndStopsAtARefusedWrite)
{
    SetOffline(kDampingId, {0x00, 0x00, 0x20, 0x40}); // 2.5
    SetOffline(kByte0Id, {9});
    SetOffline(kDateId, {12, 12, 126});
    for (ULONG id : {ULONG(kDampingId), ULONG(kTagId), ULONG(kByte0Id)})
        download->AddParameter(id);
    bool aborted = true;
    EXPECT_TRUE(worker.Run([&] { return download->PerformDownloadToDevice(aborted); }));
    EXPECT_FALSE(aborted);
    EXPECT_EQ((std::vector<LONG>{0, 0, 33, 66, 100}), notifications.Percents());
    EXPECT_FLOAT_EQ(2.5f, static_cast<float>(*device->GetNumber("pressureDampingValue")));
    EXPECT_EQ(9.0, *device->GetNumber("141_byte0"));
    EXPECT_EQ(2u, memories.registry.GetCurrentMemoryId());
    EXPECT_TRUE(Contains(AuditTexts().back(), u"Download finished."));

    // A write-protected device refuses the first write: the run stops there.
    LogCapture log;
    device->SetWriteProtected(true);
    device->ClearHistory();
    const size_t before = notifications.Percents().size();
    EXPECT_FALSE(worker.Run([&] { return download->PerformDownloadToDevice(aborted); }));
    EXPECT_FALSE(aborted);
    EXPECT_EQ(1u, Sent(34));
    EXPECT_EQ(0u, Sent(18));
    const auto percents = notifications.Percents();
    EXPECT_EQ((std::vector<LONG>{0}), std::vector<LONG>(percents.begin() + before, percents.end()));
    EXPECT_EQ(1, log.Count("Error during download"));
    EXPECT_TRUE(Contains(AuditTexts().back(), u"Download finished with error."));
}

} // namespace
} // namespace harttest
