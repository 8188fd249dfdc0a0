// The controls read views of both data sets on the frame's thread while the
// DTM's worker replaces whole buffers: the upload's before-image and its
// restore after the frame's cancel, the copy of the uploaded data set into the
// online values, and the revert of edits that were not applied. Every read is answered
// with a document, and the data set ends as the device holds it. Run under
// AddressSanitizer and ThreadSanitizer, repeated.
#include "tools/FaultCampaign/CampaignFrame.h"

#include "tools/HartSimulator/SimulatedTransmitter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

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

} // namespace
