// The service settings handed to the device model's services: the transfer
// orders through the upload and download services' AddParameter, the guard of
// both service initializers, and a device model whose identification service
// is not the HART one.
#include "Dtm/DeviceModel/IDeviceModel.h"
#include "Dtm/DeviceModel/IDownloadService.h"
#include "Dtm/DeviceModel/IHartUploadService.h"
#include "Dtm/DeviceModel/IIdentificationService.h"
#include "DtmSpecific/CommunicationServiceInitializer.h"
#include "DtmSpecific/DeviceModelServicesInitializer.h"
#include "DtmSpecific/ServiceSettings.h"
#include "TransmitterModelFixture.h"
#include "support/IdentificationOnlyModel.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

using namespace kr70::transmitter;
using namespace transmittertest;

namespace
{

// Records the transfer order; fails on the entry number `failAt` (1-based, 0: never).
template <class TService>
class RecordingTransfer : public TService
{
public:
    explicit RecordingTransfer(std::size_t failAt = 0) : m_failAt(failAt) {}
    void SetInvokeId(const _bstr_t&) override {}
    void Abort(const _bstr_t&) override {}
    bool HandleUnappliedData() override { return true; }
    void AddParameter(ULONG parameterId) override
    {
        // The test comes before the push, so the refused entry is never stored: with failAt 5 the
        // fifth call finds four entries, 4 + 1 matches, and it throws with m_order still at four.
        // With 0 the sum is at least 1 and cannot match.
        if (m_order.size() + 1 == m_failAt)
            throw std::runtime_error("transfer order refused");
        m_order.push_back(parameterId);
    }
    // Held as std::uint32_t although AddParameter takes ULONG, so that the tests can compare it
    // directly with their expected lists.
    std::vector<std::uint32_t> m_order;

private:
    std::size_t m_failAt;
};

class RecordingUpload : public RecordingTransfer<IHartUploadService>
{
public:
    using RecordingTransfer::RecordingTransfer;
    bool PerformUploadFromDevice(bool&) override { return false; }
};

class RecordingDownload : public RecordingTransfer<IDownloadService>
{
public:
    using RecordingTransfer::RecordingTransfer;
    bool PerformDownloadToDevice(bool&) override { return false; }
};

// Implements the general interface directly, so it is a working identification service without
// being the HART one.
class OtherIdentification : public IIdentificationService
{
public:
    bool IsExpectedDeviceTypeConnected() override { return true; }
};

using testsupport::IdentificationOnlyModel;

} // namespace

TEST(CommunicationServiceInitializer, HandsBothTransferOrdersToTheirServicesInOrder)
{
    // The logger is handed to nobody, yet its Errors() reflect what the initializers report, so it
    // has to exist before Initialize runs.
    RecordingLogger log;
    RecordingUpload upload;
    RecordingDownload download;
    CCommunicationServiceInitializer(&upload, &download).Initialize();

    // The orders are written out here and also compared with the tables below: an edited table
    // fails the literal lists, while an initializer that skips or reorders entries fails both
    // comparisons.
    EXPECT_EQ(upload.m_order, (std::vector<std::uint32_t>{91, 18, 74, 97, 28, 123, 120, 117, 114, 111, 108, 105, 4,
                                                          37, 38, 2, 96, 30, 58}));
    EXPECT_EQ(download.m_order, (std::vector<std::uint32_t>{21, 33, 97, 35, 14, 28, 123, 120, 117, 114, 111, 108,
                                                            105, 2, 96, 30, 1, 102}));
    EXPECT_EQ(upload.m_order, UploadOrder());
    EXPECT_EQ(download.m_order, DownloadOrder());
    EXPECT_TRUE(log.Errors().empty());
}

TEST(CommunicationServiceInitializer, AFailureKeepsTheEntriesBeforeItAndIsLoggedOnce)
{
    RecordingLogger log;
    RecordingUpload upload;
    // The fifth download entry, 14, is refused, which leaves 21, 33, 97 and 35. The upload
    // recorder never fails and keeps all 19 entries, as the download failure does not undo them.
    RecordingDownload download(5);
    EXPECT_NO_THROW(CCommunicationServiceInitializer(&upload, &download).Initialize());
    EXPECT_EQ(upload.m_order.size(), 19u);
    EXPECT_EQ(download.m_order, (std::vector<std::uint32_t>{21, 33, 97, 35}));

    // Both services being null gives one entry, not two; with the refused transfer above, the same
    // log then holds two.
    EXPECT_NO_THROW(CCommunicationServiceInitializer(nullptr, nullptr).Initialize());
    const std::vector<LoggedEntry> errors = log.Errors();
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0].source, "");
    // Only the text up to the colon after the file name is matched, so whatever follows it may
    // change freely.
    EXPECT_THAT(errors[0].position, ::testing::StartsWith("CCommunicationServiceInitializer::Initialize "
                                                          "(.\\DtmSpecific\\CommunicationServiceInitializer.cpp:"));
    EXPECT_EQ(errors[0].details, "transfer order refused");
}

TEST(DeviceModelServicesInitializer, AnotherIdentificationServiceIsLeftAloneWithoutError)
{
    RecordingLogger log;
    OtherIdentification other;
    IdentificationOnlyModel withOther(&other);
    CDeviceModelServicesInitializer(&withOther).Initialize();
    IdentificationOnlyModel withNone(nullptr);
    CDeviceModelServicesInitializer(&withNone).Initialize();
    // Checked before the null model below, which reports to the same log. A foreign service and an
    // absent one both stay silent; only the missing model is an error, hence exactly one entry
    // afterwards.
    EXPECT_TRUE(log.Errors().empty());

    CDeviceModelServicesInitializer(nullptr).Initialize();
    const std::vector<LoggedEntry> errors = log.Errors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_THAT(errors[0].position, ::testing::StartsWith("CDeviceModelServicesInitializer::Initialize "
                                                          "(.\\DtmSpecific\\DeviceModelServicesInitializer.cpp:"));
}
