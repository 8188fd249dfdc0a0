// The consistency read of the online memory: which parameters it reads, the
// progress and the notifications 141, 140 and 142 that reach an open control,
// relations and commit on success, and cancel and read failures that leave
// the memory uncommitted and the data set inactive.
#include "ServiceTestSupport.h"

#include "DeviceModel/Services/OnlineConsistencyService.h"
#include "DeviceModel/Parameters/ParameterFactory.h"
#include "DeviceModel/Parameters/NumericParameter.h"
#include "Dtm/DeviceModel/ICommunication.h"
#include "Dtm/DeviceModel/ICommunicationOptimizer.h"
#include "Dtm/UIManager/UIManager.h"
#include "Platform/WideText.h"
#include "support/ApartmentThread.h"
#include "support/FakeControl.h"

#include <functional>
#include <stdexcept>

using namespace paramtest;
using namespace servicetest;

namespace
{

// Runs COnlineConsistencyService against fakes and watches the reads asked of the communication,
// the progress signals and the notifications that a control receives. SetUp leaves an uncommitted
// edit in the memory, so Committed tells whether a run got as far as its commit. FakeOptimizer
// decides which reads are worthwhile, and the onRead hook of FakeCommunication lets a test cancel
// or fail in the middle of a run. Notifications reach the control through a queue, so Received
// must drain it before a test compares them.
class CountingRelation : public IParameterRelation
{
public:
    explicit CountingRelation(int& count) : m_count(count) {}
    void Evaluate() override { ++m_count; }
    void EvaluateReverse() override {}

private:
    int& m_count;
};

class FakeOptimizer : public ICommunicationOptimizer
{
public:
    void Clear() override { ++cleared; }
    bool ReadCommandBringsNew(ULONG id) override { return keep(id); }
    void Insert(ULONG id) override { inserted.push_back(id); }
    void RemoveReplyParametersOf(ULONG) override {}
    void Remove(ULONG) override {}

    std::function<bool(ULONG)> keep = [](ULONG) { return true; };
    std::vector<ULONG> inserted;
    int cleared = 0;
};

class FakeCommunication : public ICommunication
{
public:
    void ReadParameter(ULONG id) override
    {
        // Recorded before the hook runs, so a read that throws is still in the list: a failure at
        // id 4 leaves 1, 2, 3, 4.
        reads.push_back(id);
        if (onRead)
            onRead(id);
    }
    void WriteParameter(ULONG, bool) override {}
    void HandleCommunicationRequest(const CommunicationRequest&) override {}
    ICommunicationOptimizer* GetCommunicationOptimizer() override { return optimizer; }
    void SetOperations(IOperations*) override {}

    std::vector<ULONG> reads;
    std::function<void(ULONG)> onRead;
    ICommunicationOptimizer* optimizer = nullptr;
};

class ProgressRecorder : public testsupport::InertNotification
{
public:
    void SignalProgress(_bstr_t title, LONG percent, bool show) override
    {
        // The suffix marks a call with show false: percent 100 then becomes "100 end", followed by
        // the title, which is empty in the expected lists.
        progress.push_back(std::to_string(percent) + (show ? "" : " end") + Utf8(title));
    }
    std::vector<std::string> progress;
};

// Ten parameters with relations (ids 1 to 10) and two without (11 readable,
// 12 write-only) in an online memory whose edit copy is open; the UI
// manager on the frame's apartment with one control registered.
class OnlineConsistencyTest : public ParameterTest
{
protected:
    OnlineConsistencyTest() : m_memory(nullptr, &m_services, _bstr_t(u"OnlineParameters"), true) {}
    void SetUp() override
    {
        ParameterTest::SetUp();
        CParameterFactory factory(&m_memory, &m_services);
        for (ULONG id = 1; id <= 12; ++id)
        {
            CNumericParameter* parameter =
                factory.CreateNumericParameter(id, _bstr_t(("value_" + std::to_string(id)).c_str()), 10);
            if (id <= 10)
                parameter->AddRelation(new CountingRelation(m_evaluated));
            parameter->SetHandling(id == 12 ? ParameterHandling_Write : ParameterHandling_ReadWrite);
        }
        // Begun after the parameters exist; from here on Set changes the edit copy only, and the
        // main bytes stay as they were.
        m_memory.GetBufferAdministration()->BeginEdit();
        TwoMemories::Set(m_memory, 11, u"7"); // an edit that only a successful run commits

        m_frame.Run([&] { m_ui.Initialize(nullptr, nullptr); });
        m_control.Run([&] {
            m_ui.RegisterControl(_bstr_t(u"KR70OnlineUI.UICtrl"), _bstr_t(u"invoke"), IUnknownPtr(m_control.Unknown()));
        });
        m_service = std::make_unique<COnlineConsistencyService>(&m_communication, &m_memory, &m_progress, &m_ui);
    }
    void TearDown() override
    {
        m_frame.Run([&] { m_ui.Close(); });
        ParameterTest::TearDown();
    }
    // The notifications of one run, "id:text", after the queue was drained.
    std::vector<std::string> Received()
    {
        // The marker follows the run's notifications through the same queue, so once the control
        // has it, the earlier ones have arrived too. Older markers stay in the control's list,
        // hence the growing count to wait for.
        m_frame.Run([&] { m_ui.NotifyAll(999, _bstr_t(u"marker")); });
        EXPECT_TRUE(m_control.WaitForNotification(999, ++m_markers).has_value());
        // Holds everything since the start of the test without the markers, not just the last run,
        // so a caller must note the size beforehand to find where a run begins.
        std::vector<std::string> received;
        for (const auto& notification : m_control.Notifications())
            if (notification.id != 999)
                received.push_back(std::to_string(notification.id) + ":" + WideToUtf8(notification.text));
        return received;
    }
    bool Committed() { return TwoMemories::MainBytes(m_memory) == TwoMemories::CurrentBytes(m_memory); }

    CVirtualMemory m_memory;
    int m_evaluated = 0;
    FakeCommunication m_communication;
    ProgressRecorder m_progress;
    testsupport::ApartmentThread m_frame{"frame"};
    testsupport::FakeControl m_control{"online control"};
    CUIManager m_ui;
    std::unique_ptr<COnlineConsistencyService> m_service;
    std::size_t m_markers = 0;
};

} // namespace

// Id 11 is readable but has no relation and so is left out in the default mode. The commit covers
// the whole edit copy, however, so the edit of 11 goes into the main bytes as well.
TEST_F(OnlineConsistencyTest, ASuccessfulRunReadsTheParametersWithRelationsAndCommits)
{
    EXPECT_FALSE(m_service->IsActive());
    EXPECT_TRUE(m_service->CreateConsistentOnlineDataSet());

    EXPECT_EQ((std::vector<ULONG>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}), m_communication.reads);
    EXPECT_TRUE(m_service->IsActive());
    EXPECT_TRUE(Committed());
    EXPECT_EQ(10, m_evaluated);
    // The tenth read already gives 100 percent and the end of the run sends it once more, hence
    // the pair.
    EXPECT_EQ((std::vector<std::string>{"141:", "140:0", "140:10", "140:20", "140:30", "140:40", "140:50", "140:60",
                                        "140:70", "140:80", "140:90", "140:100", "140:100", "142:success"}),
              Received());
    EXPECT_EQ((std::vector<std::string>{"0", "10", "20", "30", "40", "50", "60", "70", "80", "90", "100", "100",
                                        "100 end"}),
              m_progress.progress);
}

TEST_F(OnlineConsistencyTest, SubsetModeAndOptimizerChooseWhatIsReadWhileProgressCountsTheWholeList)
{
    m_service->SetSubsetMode(1); // every readable parameter
    EXPECT_EQ(1u, m_service->GetSubsetMode());
    FakeOptimizer optimizer;
    optimizer.keep = [](ULONG id) { return id <= 3 || id == 11; }; // the others come with earlier replies
    m_communication.optimizer = &optimizer;

    // Progress is sent per read made, not per list position: id 11 is the last of eleven but the
    // fourth read, and 4 * 100 / 11 gives 36. The seven skipped ids send nothing.
    EXPECT_TRUE(m_service->CreateConsistentOnlineDataSet());
    EXPECT_EQ((std::vector<ULONG>{1, 2, 3, 11}), m_communication.reads);
    EXPECT_EQ((std::vector<ULONG>{1, 2, 3, 11}), optimizer.inserted);
    EXPECT_EQ(0, optimizer.cleared);
    // Eleven readable parameters: 9, 18, 27, 36 percent, then the end jumps to 100.
    EXPECT_EQ((std::vector<std::string>{"141:", "140:0", "140:9", "140:18", "140:27", "140:36", "140:100",
                                        "142:success"}),
              Received());
}

TEST_F(OnlineConsistencyTest, CancelsAndFailuresStopTheRunWithoutCommit)
{
    struct Row
    {
        const char* name;
        bool cancelBefore;           // cancel while no run is in progress
        ULONG cancelDuring;          // cancel while this id is read (0: none)
        ULONG failAt;                // this read fails (0: none)
        std::vector<ULONG> reads;
        const char* status;
    } rows[] = {
        {"cancel after the third read", false, 3, 0, {1, 2, 3}, "142:canceled"},
        {"cancel while idle", true, 0, 0, {}, "142:canceled"},
        {"read failure", false, 0, 4, {1, 2, 3, 4}, "142:error"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        FakeOptimizer optimizer;
        m_communication.optimizer = &optimizer;
        m_communication.reads.clear();
        // Cancel comes from inside the read, where the run is in progress: read 3 still completes
        // and read 4 is not begun. The exception at failAt must not leave the service; the run
        // ends with false and 142:error.
        m_communication.onRead = [&](ULONG id) {
            if (id == row.cancelDuring)
                m_service->Cancel();
            if (id == row.failAt)
                throw std::runtime_error("device did not answer");
        };
        // Sets the state the run must clear; without it the inactive result below would prove
        // nothing.
        m_service->Activate();
        if (row.cancelBefore)
        {
            // A cancel while idle is also remembered: the following run reads nothing and ends as
            // canceled.
            m_service->Cancel();
            EXPECT_FALSE(m_service->IsActive()); // at once
        }
        const std::size_t before = Received().size();

        EXPECT_FALSE(m_service->CreateConsistentOnlineDataSet());
        EXPECT_EQ(row.reads, m_communication.reads);
        EXPECT_FALSE(m_service->IsActive());
        EXPECT_EQ(1, optimizer.cleared);
        EXPECT_FALSE(Committed());
        EXPECT_EQ(0, m_evaluated);
        const std::vector<std::string> received = Received();
        EXPECT_EQ(row.status, received.back());
        EXPECT_EQ("141:", received[before]);
    }

    // The cancel request was used up: the next run completes.
    m_communication.onRead = nullptr;
    // The last row's optimizer went out of scope with the loop, so the pointer must be cleared
    // before the next run uses it.
    m_communication.optimizer = nullptr;
    EXPECT_TRUE(m_service->CreateConsistentOnlineDataSet());
    EXPECT_TRUE(Committed());
    EXPECT_EQ("142:success", Received().back());
}
