// The controls read views of both data sets on the frame's thread while the
// DTM's worker replaces whole buffers: the upload's before-image and its
// restore after the frame's cancel, the copy of the uploaded data set into the
// online values, and the revert of edits that were not applied. Every read is answered
// with a document, and the data set ends as the device holds it. Run under
// AddressSanitizer and ThreadSanitizer, repeated.
#include "tools/FaultCampaign/CampaignFrame.h"

#include "tools/HartSimulator/SimulatedTransmitter.h"

#include "Contracts/FrameworkInterfaces.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <string>
#include <thread>
#include <utility>

namespace
{
using campaign::CampaignFrame;

const campaign::LibrarySetup& Libraries()
{
    static const campaign::LibrarySetup setup;
    return setup;
}

constexpr long kDamping = 21;
constexpr long kOffline = 1;
constexpr long kOnline = 2;

TEST(ConcurrentViews, ViewsReadWhileTheWorkerReplacesBuffersAreWholeAndTheDataSetEndsAsTheDeviceHoldsIt)
{
    ASSERT_EQ(Libraries().Failure(), "");
    auto device = std::make_shared<hartsim::SimulatedTransmitter>();
    ASSERT_TRUE(device->SetNumber("pressureDampingValue", 2.5));
    ASSERT_TRUE(device->SetText("tag", "KR70 PT1"));
    CampaignFrame frame(device);
    ASSERT_TRUE(frame.Start()) << frame.Failure();
    ASSERT_TRUE(frame.Upload().succeeded);
    const std::string deviceValues = frame.OfflineValues();

    std::atomic<bool> stop{false};
    std::atomic<int> reads{0};
    std::atomic<int> broken{0};
    std::thread reader([&] {
        while (!stop.load())
        {
            for (long kind : {kOffline, kOnline})
                (frame.ReadViews(kind) ? reads : broken)++;
        }
    });

    constexpr int kRounds = 4;
    for (int round = 0; round < kRounds; ++round)
    {
        const std::u16string value = round % 2 == 0 ? u"7.250" : u"9.500";
        // Not applied: the upload reverts the edit on the worker, saves the
        // before-image, reads, and copies the data set into the online values.
        EXPECT_TRUE(frame.Edit(kDamping, value));
        EXPECT_TRUE(frame.Upload().succeeded);
        EXPECT_EQ(frame.OfflineValues(), deviceValues) << "round " << round;
        // Applied, then restored from the before-image after the frame's cancel.
        EXPECT_TRUE(frame.EditAndApply(kDamping, value));
        const std::string applied = frame.OfflineValues();
        EXPECT_TRUE(frame.CancelledUpload(4 + static_cast<std::size_t>(round)).ended);
        EXPECT_EQ(frame.OfflineValues(), applied) << "round " << round;
    }
    EXPECT_TRUE(frame.Upload().succeeded);
    stop = true;
    reader.join();

    EXPECT_EQ(broken.load(), 0);
    EXPECT_GT(reads.load(), kRounds);
    EXPECT_EQ(frame.OfflineValues(), deviceValues);
    const auto released = frame.Release();
    ASSERT_TRUE(released.has_value());
    EXPECT_EQ(*released, 0u);
}

// The worker marks each parameter of a reply available as it writes the
// value, while the frame's thread describes the same parameters for the
// controls under the registry's lock. Descriptions of the parameters that open
// the replies an upload reads (the longest stretch between two holds of that
// lock on the worker is the exchange before them), requested without pause
// while uploads run, are each whole; under ThreadSanitizer no mark is written
// outside the lock its readers hold.
TEST(ConcurrentViews, DescriptionsRequestedWhileUploadsMarkTheirParametersAvailableAreWhole)
{
    ASSERT_EQ(Libraries().Failure(), "");
    auto device = std::make_shared<hartsim::SimulatedTransmitter>();
    CampaignFrame frame(device);
    ASSERT_TRUE(frame.Start()) << frame.Failure();
    IDtm* dtm = frame.Dtm();

    // Tag (command 13), pressure unit (1), loop current (2), sensor serial
    // number (14), alarm selection (15), message (12), final assembly number (16).
    constexpr LONG kFirstInReply[] = {2, 14, 16, 22, 23, 30, 38};
    std::atomic<bool> stop{false};
    std::atomic<int> described{0};
    std::atomic<int> broken{0};
    std::promise<void> firstRound;
    // The requests run on the frame's thread, as a frame makes them, one round
    // at a time, so that the frame's channel carries the upload's exchanges
    // in between.
    std::thread reader([&] {
        bool first = true;
        do
        {
            frame.Frame().Run([&] {
                const _com_ptr_t<IParameterAccess> access(dtm);
                for (LONG id : kFirstInReply)
                {
                    BSTR text = nullptr;
                    LONG kind = -1;
                    const HRESULT hr = access->_GetParameterDescription(kOffline, id, &kind, &text);
                    const std::u16string data = modtest::Take(text);
                    // Only a primitive parameter's whole description names its value type.
                    (hr == S_OK && data.find(u"valueType=") != std::u16string::npos ? described : broken)++;
                }
            });
            if (std::exchange(first, false))
                firstRound.set_value();
        } while (!stop.load());
    });
    firstRound.get_future().wait();

    constexpr int kUploads = 8;
    for (int upload = 0; upload < kUploads; ++upload)
        EXPECT_TRUE(frame.Upload().succeeded) << "upload " << upload;
    stop = true;
    reader.join();

    EXPECT_EQ(broken.load(), 0);
    EXPECT_GE(described.load(), static_cast<int>(std::size(kFirstInReply)));
    const auto released = frame.Release();
    ASSERT_TRUE(released.has_value());
    EXPECT_EQ(*released, 0u);
}

} // namespace
