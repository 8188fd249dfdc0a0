// The edit working copy of a memory, values from the device during an edit
// session, the id lists, registration and lookup failures, and the
// notifications 100 and 120 that reach the registered controls through the
// UI manager.
#include "ParameterTestSupport.h"

#include "DeviceModel/Parameters/INameLookup.h"
#include "DeviceModel/Parameters/NumericParameters.h"
#include "DeviceModel/Parameters/ParameterFactory.h"
#include "DeviceModel/Parameters/Parameters.h"
#include "DeviceModel/Parameters/StringParameters.h"
#include "Dtm/UIManager/UIManager.h"
#include "Framework/Threading/AutoLock.h"
#include "support/ApartmentThread.h"
#include "support/FakeControl.h"

#include <atomic>
#include <chrono>
#include <future>

using namespace paramtest;

namespace
{

// Counts its forward evaluations; its presence makes a parameter "related".
class CountingRelation : public IParameterRelation
{
public:
    explicit CountingRelation(int& forward) : m_forward(forward) {}
    void Evaluate() override { ++m_forward; }
    void EvaluateReverse() override {}

private:
    int& m_forward;
};

class EditSessionTest : public ParameterTest
{
protected:
    EditSessionTest() : m_memory(nullptr, &m_services, _bstr_t(u"OfflineParameters"), false) {}
    void SetUp() override
    {
        ParameterTest::SetUp();
        ASSERT_TRUE(m_registry.RegisterMemory(&m_memory, 1));
        m_registry.SelectMemoryById(1);
        TestDictionary(&m_memory, &m_services, nullptr).Initialize();
    }
    CPrimitiveParameter& Parameter(ULONG id) { return *m_memory.GetPrimitiveParameter(id); }
    void Set(ULONG id, const char16_t* text)
    {
        _bstr_t error;
        ASSERT_TRUE(Parameter(id).SetFromEngineeringValue(_bstr_t(text), error)) << Utf8(error);
    }
    std::string Current(ULONG id) { return Utf8(Parameter(id).GetEngineeringValue()); }
    std::string Main(ULONG id) { return Hex(Parameter(id).GetRawData(), Parameter(id).GetSize()); }

    CVirtualMemory m_memory;
    CParameters m_registry;
};

} // namespace

TEST_F(EditSessionTest, EditsStayInTheWorkingCopyUntilCommittedAndRevertRestoresTheMainBuffer)
{
    IParameterBufferAdministration& edit = *m_memory.GetBufferAdministration();
    EXPECT_FALSE(edit.RevertEdit()); // no session yet: nothing happens
    EXPECT_FALSE(edit.CommitWholeWorkingCopy());
    EXPECT_FALSE(edit.IsEditModified());

    edit.BeginEdit();
    EXPECT_FALSE(edit.CommitWholeWorkingCopy()); // nothing changed: false, flag untouched
    EXPECT_FALSE(edit.IsModified());

    Set(5, u"4294967295");
    Set(13, u"2024-03-05");
    EXPECT_EQ("4294967295", Current(5));
    EXPECT_EQ("00 00 00 00", Main(5));
    EXPECT_EQ((std::list<ULONG>{5, 13}), m_memory.GetModifiedParameterIds());
    EXPECT_TRUE(edit.IsEditModified());

    EXPECT_TRUE(edit.RevertEdit());
    EXPECT_EQ("0", Current(5));
    EXPECT_EQ("2000-01-01", Current(13));
    EXPECT_TRUE(m_memory.GetModifiedParameterIds().empty());

    Set(5, u"4294967295");
    EXPECT_TRUE(edit.CommitWholeWorkingCopy());
    EXPECT_TRUE(edit.IsModified());
    EXPECT_FALSE(edit.IsEditModified()); // the session stays open on the new state
    EXPECT_EQ("FF FF FF FF", Main(5));
    Set(1, u"7");
    EXPECT_EQ((std::list<ULONG>{1}), m_memory.GetModifiedParameterIds());

    // Export and import work on the current buffer (the working copy).
    CBinaryBuffer exported;
    edit.ExportBuffer(exported);
    EXPECT_EQ("07", Hex(exported, 0, 1));
    edit.RevertEdit();
    edit.ImportBuffer(exported);
    EXPECT_EQ("7", Current(1));
    EXPECT_EQ("00", Main(1));
}

// The frame's thread asks whether the data set has unapplied edits (before an
// upload or a download) while the worker commits or reverts the session,
// which replaces the working copy: the question must never see it half-made.
TEST_F(EditSessionTest, UnappliedDataQuestionRacesCommitAndRevertSafely)
{
    IParameterBufferAdministration& edit = *m_memory.GetBufferAdministration();
    edit.BeginEdit();
    std::atomic<bool> stop{false};
    std::atomic<int> answers{0};
    auto asker = std::async(std::launch::async, [&] {
        while (!stop.load())
        {
            (void)edit.IsEditModified();
            answers.fetch_add(1);
            answers.notify_all();
        }
    });
    // The rounds start once the question is being asked, and go on until it
    // has been answered again while they ran: the two threads overlap
    // however the scheduler places them.
    answers.wait(0);
    const int before = answers.load();
    for (int round = 0; round < 2000 || answers.load() == before; ++round)
    {
        const BYTE value = static_cast<BYTE>(round);
        {
            CValuesGuard lock(m_registry.ValuesLock());
            m_memory.GetPrimitiveParameter(1)->GetValueWrapper()->SetUInt8(value, kWholeValue);
        }
        if (round % 2 == 0)
            edit.CommitWholeWorkingCopy();
        else
            edit.RevertEdit();
    }
    stop.store(true);
    asker.get();
    EXPECT_FALSE(edit.IsEditModified()); // each round ended with a commit or a revert
}

TEST_F(EditSessionTest, DeviceValuesReachBothBuffersButLeaveAPendingEditOfAnEqualValue)
{
    m_memory.BeginEdit();
    Set(1, u"9");
    Set(2, u"-3");

    const BYTE five = 5;
    m_memory.SetValue(1, &five); // differs from the main buffer: written to both
    EXPECT_EQ("5", Current(1));
    EXPECT_EQ("05", Main(1));
    const BYTE zeros[2] = {0, 0};
    m_memory.SetValue(2, zeros); // equal to the main buffer: the user's edit stays
    EXPECT_EQ("-3", Current(2));
    EXPECT_EQ((std::list<ULONG>{2}), m_memory.GetModifiedParameterIds());
    EXPECT_EQ(ParameterValueState_FromDevice, Parameter(2).m_valueState);

    // A value from the device renews the parameter's time stamp (UTC seconds).
    const LONGLONG before = std::chrono::duration_cast<std::chrono::seconds>(
                                std::chrono::system_clock::now().time_since_epoch()).count();
    m_memory.SetValue(1, &five);
    EXPECT_GE(Parameter(1).GetTimeOfLastChange(), before);
    EXPECT_LE(Parameter(1).GetTimeOfLastChange(), before + 60);
}

TEST_F(EditSessionTest, IdListsAreAscendingAndConsiderPrimitiveParametersOnly)
{
    CParameterFactory factory(&m_memory, &m_services);
    factory.CreateNumericParameter(40, _bstr_t(u"late"), 10)->SetHandling(ParameterHandling_Write);
    factory.CreateNumericParameter(30, _bstr_t(u"earlier"), 10)->SetHandling(ParameterHandling_None);
    Parameter(2).SetHandling(ParameterHandling_Read);
    int forward = 0;
    Parameter(6).AddRelation(new CountingRelation(forward));

    EXPECT_EQ((std::list<ULONG>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}), m_memory.GetReadableParameterIds());
    EXPECT_EQ((std::list<ULONG>{6}), m_memory.GetParameterIdsWithRelations());
    m_memory.EvaluateRelations();
    EXPECT_EQ(1, forward);

    CVirtualMemory other(nullptr, &m_services, _bstr_t(u"OnlineParameters"), true);
    TestDictionary(&other, nullptr, nullptr).Initialize();
    CParameterFactory(&other, nullptr).CreateNumericParameter(40, _bstr_t(u"late"), 10);
    CParameterFactory(&other, nullptr).CreateNumericParameter(30, _bstr_t(u"earlier"), 10);
    _bstr_t error;
    ASSERT_TRUE(other.GetPrimitiveParameter(12)->SetFromEngineeringValue(_bstr_t(u"1000000000000001"), error));
    ASSERT_TRUE(other.GetPrimitiveParameter(3)->SetFromEngineeringValue(_bstr_t(u"16777215"), error));
    EXPECT_EQ((std::list<ULONG>{3, 12}), m_memory.GetDifferingParameterIds(other));
}

TEST_F(EditSessionTest, LookupAndRegistrationFailuresAreLoggedAsTheDeviceModelLogsThem)
{
    EXPECT_EQ(nullptr, m_memory.GetParameter(99));
    try
    {
        m_memory.GetPrimitiveParameter(99);
        ADD_FAILURE() << "no exception";
    }
    catch (const std::exception& error)
    {
        EXPECT_STREQ("Parameter is unknown", error.what());
    }
    try
    {
        m_memory.GetPrimitiveParameter(14);
        ADD_FAILURE() << "no exception";
    }
    catch (const std::exception& error)
    {
        EXPECT_STREQ("Parameter is not of type primitive", error.what());
    }
    EXPECT_THROW(m_memory.GetNumericParameter(8 + 2), std::exception); // a string
    EXPECT_THROW(m_memory.GetNumericParameter(99), std::exception);
    // An enumeration's value is numeric, but it is no numeric parameter.
    EXPECT_TRUE(Parameter(8).GetValueWrapper()->IsNumeric(kWholeValue));
    EXPECT_THROW(m_memory.GetNumericParameter(8), std::exception);
    EXPECT_NE(nullptr, m_memory.GetNumericParameter(6));
    EXPECT_EQ(m_memory.GetParameter(3), m_memory.GetParameterAtIndex(3));
    EXPECT_EQ(nullptr, m_memory.GetParameterAtIndex(0));
    try
    {
        m_memory.GetParameterAtIndex(15); // 15 registrations: 0 to 14
        ADD_FAILURE() << "no exception";
    }
    catch (const std::exception& error)
    {
        EXPECT_EQ(Text(u"INVALID_INDEX"), error.what());
    }

    const auto violations = m_log.WithMessage("Access violation!");
    ASSERT_EQ(2u, violations.size());
    EXPECT_EQ(1, violations[0].level);
    EXPECT_EQ(">>DeviceModel<<", violations[0].source);
    EXPECT_EQ("No parameter with the id 99 exists.", violations[0].details);
    ASSERT_EQ(1u, m_log.WithMessage("Type violation!").size());

    // A second parameter under a taken id replaces the first, which stays
    // usable for whoever kept it and is freed with the memory (no leak).
    CParameterFactory factory(&m_memory, &m_services);
    CPrimitiveParameter* first = &Parameter(7);
    CNumericParameter* second = factory.CreateNumericParameter(7, _bstr_t(u"second"), 10);
    EXPECT_EQ(second, m_memory.GetParameter(7));
    EXPECT_EQ("0.00", Utf8(first->GetEngineeringValue()));
    EXPECT_EQ("A parameter with the id 7 is already registered.", m_log.WithMessage("Access violation!").back().details);
    EXPECT_EQ("totalizer", Utf8(m_services.GetNameLookup()->GetNameForID(7))); // first name kept
    factory.CreateNumericParameter(0xFFFFFFFF, _bstr_t(u"local"), 10);
    factory.CreateNumericParameter(0xFFFFFFFF, _bstr_t(u"local"), 10);
    const auto local =
        m_log.WithMessage("Parameter with unknwon address used. Is this is a local varisble in a method?");
    ASSERT_EQ(1u, local.size());
    EXPECT_EQ(2, local[0].level);
}

namespace
{

// The memory's notification sink as the device model sets it: the DTM's UI
// manager on the frame's apartment, one control registered from its own.
class NotificationTest : public EditSessionTest
{
protected:
    void SetUp() override
    {
        EditSessionTest::SetUp();
        m_frame.Run([&] { m_ui.Initialize(nullptr, nullptr); });
        m_control.Run([&] {
            m_ui.RegisterControl(_bstr_t(u"KR70OfflineUI.UICtrl"), _bstr_t(u"invoke"), IUnknownPtr(m_control.Unknown()));
        });
        m_memory.SetNotificationSink(&m_ui);
        m_memory.AddObserver(_bstr_t(u"KR70OfflineUI.UICtrl"));
    }
    void TearDown() override
    {
        m_frame.Run([&] { m_ui.Close(); });
        EditSessionTest::TearDown();
    }
    std::vector<std::pair<LONG, std::string>> Received()
    {
        std::vector<std::pair<LONG, std::string>> received;
        for (const auto& notification : m_control.Notifications())
            received.emplace_back(notification.id, WideToUtf8(notification.text));
        return received;
    }

    testsupport::ApartmentThread m_frame{"frame"};
    testsupport::FakeControl m_control{"offline control"};
    CUIManager m_ui;
};

} // namespace

TEST_F(NotificationTest, ChangesReachTheControlInOrderOnItsOwnThreadAfterTheWriterLeftTheRegistryLock)
{
    int forward = 0;
    Parameter(1).AddRelation(new CountingRelation(forward));
    Parameter(5).AddRelatedParameter(&Parameter(1));
    Parameter(5).AddRelatedParameter(&Parameter(2));

    // The control's thread is held: nothing can be delivered while the writer
    // holds the registry lock, and the writes must not wait for the control.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    m_control.Thread().Post([released] { released.wait(); });
    {
        CValuesGuard lock(m_registry.ValuesLock());
        Set(1, u"3");  // a user edit of a parameter with relations: 120
        Set(2, u"4");  // no relations: nothing
        const BYTE changed[4] = {1, 0, 0, 0};
        m_memory.SetValue(5, changed); // from the device, changed: 100 for it and its related parameters
        // Unchanged: 100 for it only, which its first 100, still queued for
        // the control, already says (the control reads the value when told).
        m_memory.SetValue(5, changed);
    }
    EXPECT_TRUE(Received().empty());
    release.set_value();

    ASSERT_TRUE(m_control.WaitForNotification(100, 3).has_value());
    m_frame.Run([&] { m_ui.NotifyAll(999, _bstr_t(u"marker")); });
    ASSERT_TRUE(m_control.WaitForNotification(999).has_value());
    const std::vector<std::pair<LONG, std::string>> expected = {
        {120, "1"}, {100, "5"}, {100, "1"}, {100, "2"}, {999, "marker"}};
    EXPECT_EQ(expected, Received());
    for (const auto& notification : m_control.Notifications())
        EXPECT_EQ(m_control.ThreadId(), notification.threadId);
    EXPECT_EQ(1, forward);
}

TEST_F(NotificationTest, WithoutASinkValuesAreStillWrittenAndStampedButNothingIsQueued)
{
    m_memory.SetNotificationSink(nullptr);
    const BYTE value = 42;
    m_memory.SetValue(1, &value);
    EXPECT_EQ("42", Current(1));
    m_frame.Run([&] { m_ui.NotifyAll(999, _bstr_t(u"marker")); });
    ASSERT_TRUE(m_control.WaitForNotification(999).has_value());
    EXPECT_EQ(1u, Received().size());
}
