// The method runtime and the operations runner: a run's start screen, body,
// outcome, abort-method list and end notification; the one-method rule;
// cancels and answers from another thread, also while an abort method runs.
#include "MethodTestSupport.h"

#include "DeviceModel/Methods/MethodEnvironment.h"
#include "DeviceModel/Parameters/ParameterFactory.h"
#include "DeviceModel/UI/ViewBuilder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace methodtest;
using paramtest::Text;

namespace
{

// Runs scripted methods through the operations runner and checks what the controls, the log and
// the bodies see. Start begins a run on another thread, the test's thread answers or cancels pages
// by their running number, and Ends waits for the run to finish. Bodies write what they reached
// into a trace that both threads use, so it is read and written under a lock. Results that bodies
// leave in plain variables are read only after the run has ended. In the lists of received
// messages 5000 is a page and 5001 the end of a run.
class MethodRuntimeTest : public MethodTest
{
protected:
    // Ids of the methods of these tests.
    static constexpr ULONG kMain = 20100;
    static constexpr ULONG kFirstAbort = 20101;
    static constexpr ULONG kSecondAbort = 20102;

    std::vector<std::string> m_trace;
    std::mutex m_traceLock;
    void Trace(const std::string& entry)
    {
        std::lock_guard<std::mutex> lock(m_traceLock);
        m_trace.push_back(entry);
    }
    // Returns a copy made under the lock, so a test can look at it while the run goes on adding
    // entries.
    std::vector<std::string> Trace()
    {
        std::lock_guard<std::mutex> lock(m_traceLock);
        return m_trace;
    }
};

} // namespace

TEST_F(MethodRuntimeTest, AStartFromAControlShowsTheStartScreenRunsTheBodyAndEndsWith5001ToThatControl)
{
    Add(kMain, u"menu_test", [](ScriptMethod& m) { m.Library().acknowledge(_bstr_t(u"Body page")); });
    auto run = Start(u"menu_test");

    const std::string start = AnswerPage(1, "ok");
    // A method without a help key gets the text that says so, followed by the same note as any
    // other start screen.
    EXPECT_EQ(Text(u"METHOD_START_NO_HELP_AVAILABLE") + "\n\n" + Text(u"METHOD_START_SCREEN_NOTE"),
              At(start, u"//ControlData/@label"));
    const std::string body = AnswerPage(2, "ok");
    EXPECT_EQ("Body page", At(body, u"//ControlData/@label"));
    ASSERT_TRUE(Ends(run));

    // Two pages, the start screen and the body's, and then the end as the last message.
    EXPECT_EQ((std::vector<LONG>{5000, 5000, 5001}), Received(m_control));
    EXPECT_TRUE(Received(m_other).empty()) << "pages and the end go only to the starting control";
    EXPECT_FALSE(m_operations->IsMethodRunning());
}

TEST_F(MethodRuntimeTest, TheStartScreenShowsTheTranslatedHelpKey)
{
    Add(kMain, u"menu_test", nullptr, u"reset_device_Help");
    auto run = Start(u"menu_test");
    const std::string start = AnswerPage(1, "ok");
    ASSERT_TRUE(Ends(run));
    EXPECT_EQ(Text(u"reset_device_Help") + "\n\n" + Text(u"METHOD_START_SCREEN_NOTE"), At(start, u"//ControlData/@label"));
}

TEST_F(MethodRuntimeTest, AnActionWithoutCallerShowsNoStartScreenSendsPagesToEveryControlAndNo5001)
{
    // With no caller there is no single control to address, so both controls are expected to get
    // the page. Page 1 is already the body's, as an action has no start screen.
    Add(kMain, u"action", [](ScriptMethod& m) { m.Library().put_message(_bstr_t(u"Action page")); });
    auto run = Start(u"action", u"");
    EXPECT_EQ("Action page", At(AnswerPage(1, "ok"), u"//ControlData/@label"));
    ASSERT_TRUE(Ends(run));
    EXPECT_EQ((std::vector<LONG>{5000}), Received(m_control));
    EXPECT_EQ((std::vector<LONG>{5000}), Received(m_other));
}

TEST_F(MethodRuntimeTest, CancelOnTheStartScreenSkipsTheBodyAndStillEndsWith5001)
{
    ScriptMethod& method = Add(kMain, u"menu_test", nullptr);
    auto run = Start(u"menu_test");
    AnswerPage(1, "cancel");
    ASSERT_TRUE(Ends(run));
    // The counter stands for executions of the body, so 0 shows that the start screen's cancel
    // came before it.
    EXPECT_EQ(0, method.runs);
    EXPECT_EQ(1u, Count(m_control, 5001));
}

// How a body ends decides whether its abort methods run; the list is gone
// after every run.
TEST_F(MethodRuntimeTest, TheAbortMethodsRunInOrderExactlyWhenTheBodyDoesNotEndNormally)
{
    struct Row
    {
        // What a row calls or throws after the abort methods are registered; it alone decides how
        // the body ends.
        const char* name;
        std::function<void(ScriptMethod&)> end;
        bool abortMethodsRun;
    };
    const Row rows[] = {
        {"normal end", [](ScriptMethod&) {}, false},
        {"page cancelled", [](ScriptMethod& m) { m.Library().acknowledge(_bstr_t(u"cancel me")); }, true},
        {"method_abort", [](ScriptMethod& m) { m.method_abort(); }, true},
        {"HART built-in abort", [](ScriptMethod&) { throw CBuiltInAbortException(_bstr_t(u""), 5); }, true},
        {"other failure", [](ScriptMethod&) { throw std::runtime_error("broken body"); }, true},
    };
    Add(kFirstAbort, u"first_abort", [this](ScriptMethod&) { Trace("first"); });
    Add(kSecondAbort, u"second_abort", [this](ScriptMethod&) { Trace("second"); });
    std::function<void(ScriptMethod&)> end;
    // One main method serves all rows: it captures end by reference and calls whatever the row has
    // put there before Start.
    ScriptMethod& main = Add(kMain, u"action", [&](ScriptMethod& m) {
        CMethodStore* store = m.GetEnvironment()->GetMethodStore();
        m.AddAbortMethod(store->GetMethod(kFirstAbort));
        m.AddAbortMethod(store->GetMethod(kSecondAbort));
        end(m);
    });
    std::size_t pages = 0;
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        // Done without the lock, as the run of the previous row has ended and the next one has not
        // started.
        m_trace.clear();
        end = row.end;
        auto run = Start(u"action", u"");
        // Page numbers go on over all rows, so this row takes the next number, and pages shown
        // later are added to the count below.
        if (std::string(row.name) == "page cancelled")
            AnswerPage(++pages, "cancel");
        // A HART built-in's abort tells why on a page of its own.
        std::vector<std::string> shown;
        ASSERT_TRUE(EndsAnsweringPages(run, &shown));
        pages += shown.size();
        EXPECT_EQ(std::string(row.name) == "HART built-in abort" ? 1u : 0u, shown.size());
        EXPECT_EQ(row.abortMethodsRun ? (std::vector<std::string>{"first", "second"}) : std::vector<std::string>{},
                  Trace());
        // The list is emptied after a normal end too. Otherwise the entries would pile up, as
        // every run adds both methods again.
        EXPECT_FALSE(main.HasAbortMethods());
    }
}

TEST_F(MethodRuntimeTest, TheAbortListHoldsTwentyAndRemovesTheFirstEntryOfAnId)
{
    ScriptMethod& first = Add(kFirstAbort, u"first_abort", [this](ScriptMethod&) { Trace("first"); });
    ScriptMethod& second = Add(kSecondAbort, u"second_abort", [this](ScriptMethod&) { Trace("second"); });
    // Collects what AddAbortMethod answers: 0 when the entry was taken, 3 when the list is full.
    std::vector<int> added;
    Add(kMain, u"action", [&](ScriptMethod& m) {
        added.push_back(m.AddAbortMethod(&first));
        added.push_back(m.AddAbortMethod(&second));
        added.push_back(m.AddAbortMethod(&first));
        // 3 calls above and 18 here, for i from 3 to 20, make 21 attempts for 20 places. The same
        // method may be entered many times.
        for (int i = 3; i < 21; ++i)
            added.push_back(m.AddAbortMethod(&second));
        // The list is first, second, first and 17 times second. Removing by id takes out the entry
        // at the front only, so the third one moves up to the second place.
        m.RemoveAbortMethod(kFirstAbort);
        // An id that is not in the list is ignored and leaves the other entries alone.
        m.RemoveAbortMethod(99999);
        m.method_abort();
    });
    auto run = Start(u"action", u"");
    ASSERT_TRUE(Ends(run));
    ASSERT_EQ(21u, added.size());
    EXPECT_EQ(0, added[19]);
    EXPECT_EQ(3, added[20]) << "the 21st is refused";
    const std::vector<std::string> trace = Trace();
    // The removed entry does not make room for the refused one, so 19 methods run: second, first,
    // and 17 times second.
    ASSERT_EQ(19u, trace.size()) << "20 entries less the first 'first'";
    EXPECT_EQ("second", trace[0]);
    EXPECT_EQ("first", trace[1]);
}

TEST_F(MethodRuntimeTest, AFailingAbortMethodEndsItselfAndTheParentGoesOnWithTheNext)
{
    Add(kFirstAbort, u"first_abort", [this](ScriptMethod& m) {
        // The mark that a method runs as an abort method is already taken back when its body
        // starts, so the body sees false.
        Trace(m.IsRunAsAbortMethod() ? "flag still set" : "first");
        // An abort inside an abort method ends that method alone and does not touch the parent's
        // list.
        m.method_abort();
    });
    Add(kSecondAbort, u"second_abort", [this](ScriptMethod&) {
        // Traced before the throw, so the entry proves that the method was reached although it
        // fails.
        Trace("second");
        throw CBuiltInAbortException(_bstr_t(u"masked"), 5);
    });
    Add(20103, u"third_abort", [this](ScriptMethod&) { Trace("third"); });
    Add(kMain, u"action", [](ScriptMethod& m) {
        CMethodStore* store = m.GetEnvironment()->GetMethodStore();
        for (ULONG id : {kFirstAbort, kSecondAbort, ULONG{20103}})
            m.AddAbortMethod(store->GetMethod(id));
        m.method_abort();
    });
    auto run = Start(u"action", u"");
    std::vector<std::string> shown;
    ASSERT_TRUE(EndsAnsweringPages(run, &shown));
    EXPECT_EQ((std::vector<std::string>{"first", "second", "third"}), Trace());
    // The second abort method's HART abort is shown with its reason.
    ASSERT_EQ(1u, shown.size());
    EXPECT_NE(std::string::npos, At(shown[0], u"//ControlData/@label").find("masked"));
}

TEST_F(MethodRuntimeTest, AnAbortMethodShowsItsPagesToTheParentsControlAndReceivesTheAnswers)
{
    std::vector<std::string> seen;
    Add(kFirstAbort, u"return_to_normal", [&](ScriptMethod& m) {
        // An abort method is not started by a control itself, so this shows that it takes over the
        // caller of its parent.
        seen.push_back(paramtest::Utf8(m.GetCallerProgId()));
        m.Library().acknowledge(_bstr_t(u"Loop may be returned"));
    });
    Add(kMain, u"menu_test", [](ScriptMethod& m) {
        m.AddAbortMethod(m.GetEnvironment()->GetMethodStore()->GetMethod(kFirstAbort));
        m.Library().acknowledge(_bstr_t(u"Body page"));
    });
    auto run = Start(u"menu_test");
    AnswerPage(1, "ok");     // start screen
    // The cancel throws out of the body, and that is what makes the abort method run and send page
    // 3.
    AnswerPage(2, "cancel"); // the body's page
    const std::string abortPage = AnswerPage(3, "ok");
    ASSERT_TRUE(Ends(run));
    EXPECT_EQ("Loop may be returned", At(abortPage, u"//ControlData/@label")) << "no start screen of its own";
    EXPECT_EQ((std::vector<std::string>{"KR70OnlineUI.UICtrl"}), seen);
    // Start screen, body page and abort page, then a single end: the abort method does not report
    // an end of its own.
    EXPECT_EQ((std::vector<LONG>{5000, 5000, 5000, 5001}), Received(m_control)) << "one 5001, from the parent";
}

// A cancel from outside (the control's cancel or the DTM's release) holds
// for the rest of the run: the waiting page and the abort methods' pages end
// at once, so the worker is free in bounded time.
TEST_F(MethodRuntimeTest, ACancelEndsTheWaitingPageAndThePagesOfTheAbortMethods)
{
    struct Row
    {
        const char* name;
        std::function<void(ScriptMethod&)> body;
    };
    // None of these pages would end by itself within the test, the delay of 100000 included, so
    // each run can finish only through the cancel.
    const Row rows[] = {
        {"acknowledge", [](ScriptMethod& m) { m.Library().acknowledge(_bstr_t(u"wait")); }},
        {"display_dynamics", [](ScriptMethod& m) { m.Library().display_dynamics(_bstr_t(u"successful")); }},
        {"delay", [](ScriptMethod& m) { m.Library().delay(100000, _bstr_t(u"long")); }},
        {"select_from_list", [](ScriptMethod& m) { m.Library().select_from_list(_bstr_t(u"pick"), {}, _bstr_t(u"a;b")); }},
    };
    Add(kFirstAbort, u"return_to_normal", [this](ScriptMethod& m) {
        Trace("abort method");
        m.Library().acknowledge(_bstr_t(u"Loop may be returned"));
        // Would appear in the trace if the acknowledge returned normally instead of throwing.
        Trace("not reached");
    });
    std::function<void(ScriptMethod&)> body;
    Add(kMain, u"action", [&](ScriptMethod& m) {
        m.AddAbortMethod(m.GetEnvironment()->GetMethodStore()->GetMethod(kFirstAbort));
        body(m);
    });
    // Each row uses two numbers: in the first row page 1 is the body's and page 2 the abort
    // method's, so the second row starts at 3.
    std::size_t pages = 0;
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        m_trace.clear();
        body = row.body;
        auto run = Start(u"action", u"");
        // Waits until the page has been sent, so that the cancel meets a run that is showing it.
        Page(++pages);
        EXPECT_TRUE(m_operations->CancelMethod());
        // The abort method's page is not answered here, so the run ends only if the earlier cancel
        // still holds for that page.
        ASSERT_TRUE(Ends(run));
        ++pages; // the abort method's page was sent, and ended at once
        EXPECT_EQ((std::vector<std::string>{"abort method"}), Trace());
    }
}

TEST_F(MethodRuntimeTest, ACancelDuringAnAbortMethodsPageEndsThatPage)
{
    Add(kFirstAbort, u"return_to_normal", [this](ScriptMethod& m) {
        m.Library().acknowledge(_bstr_t(u"Loop may be returned"));
        Trace("not reached");
    });
    Add(kMain, u"menu_test", [](ScriptMethod& m) {
        m.AddAbortMethod(m.GetEnvironment()->GetMethodStore()->GetMethod(kFirstAbort));
        m.method_abort();
    });
    auto run = Start(u"menu_test");
    AnswerPage(1, "ok");
    // Page 2 follows the start screen directly, because the body aborts without showing a page.
    Page(2); // the abort method's page waits
    // CanCancel only gives advice: it is false here, yet the CancelMethod that follows is carried
    // out and answers true.
    EXPECT_FALSE(m_operations->CanCancel()) << "the running method has abort methods";
    EXPECT_TRUE(m_operations->CancelMethod());
    ASSERT_TRUE(Ends(run));
    // The entry after acknowledge is missing, so the cancel left the abort method by an exception.
    EXPECT_TRUE(Trace().empty());
    EXPECT_EQ(1u, Count(m_control, 5001));
}

TEST_F(MethodRuntimeTest, ACancelBetweenPagesEndsTheNextPageRightAfterItWasSent)
{
    std::promise<void> cancelled;
    // The test's thread and the body meet here: the body waits on this future until the cancel has
    // been made.
    auto waitForCancel = cancelled.get_future().share();
    Add(kMain, u"action", [&](ScriptMethod& m) {
        Trace("before");
        // Holds the body at a point where no page is open, which is the situation under test.
        waitForCancel.wait();
        m.Library().acknowledge(_bstr_t(u"next"));
        Trace("after");
    });
    auto run = Start(u"action", u"");
    // Waits until the body itself has begun. The running state alone could be seen before the
    // body's first line, so the trace entry is needed as well.
    while (!m_operations->IsMethodRunning() || Trace().empty())
        std::this_thread::yield();
    EXPECT_TRUE(m_operations->CancelMethod());
    // Set only after the cancel. In the other order the body could send its page first, and the
    // case would be that of a waiting page.
    cancelled.set_value();
    ASSERT_TRUE(Ends(run));
    EXPECT_EQ((std::vector<std::string>{"before"}), Trace());
    // The page is sent although the cancel was already pending; it ends right afterwards without
    // an answer.
    EXPECT_EQ(1u, Count(m_control, 5000));
}

TEST_F(MethodRuntimeTest, ACancelThatNoPageTookDoesNotEndTheFirstPageOfTheNextRun)
{
    // A plain counter is enough, as the second run starts only after the first has ended.
    int run = 0;
    Add(kMain, u"action", [&](ScriptMethod& m) {
        // The first run cancels itself while no page is open and then ends, so the cancel is left
        // over when the second run starts.
        if (++run == 1)
            m.Cancel(); // arrives after the run's last page
        else
            m.Library().acknowledge(_bstr_t(u"second run"));
    });
    auto first = Start(u"action", u"");
    ASSERT_TRUE(Ends(first));
    auto second = Start(u"action", u"");
    // The first run showed no page, so the second run's page has number 1. A leftover cancel would
    // end it without an answer.
    Page(1);
    EXPECT_TRUE(m_operations->IsMethodRunning()) << "the page waits for its answer";
    AnswerPage(1, "ok");
    ASSERT_TRUE(Ends(second));
}

TEST_F(MethodRuntimeTest, TheRunnerRefusesASecondStartAndLogsWhy)
{
    struct Row
    {
        const char16_t* caller;
        LONG level;
        const char* message;
    };
    // The caller decides which entry is written: a start by a control gives level 1 and one
    // without a caller gives level 2, with different texts.
    const Row rows[] = {
        {u"KR70OnlineUI.UICtrl", 1, "Possible Corruption in Method Layer."},
        {u"", 2, "Possible endless recursion in Method Layer. The Method is not executed!"},
    };
    ScriptMethod& inner = Add(kFirstAbort, u"inner", nullptr);
    const char16_t* caller = nullptr;
    bool answer = false;
    // The second start comes from inside the running body, so the runner is certainly busy and has
    // to refuse instead of waiting for itself.
    Add(kMain, u"action", [&](ScriptMethod&) { answer = m_operations->ExecuteMethod(kFirstAbort, _bstr_t(caller)); });
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.message);
        caller = row.caller;
        auto run = Start(u"action", u"");
        ASSERT_TRUE(Ends(run));
        // The return value does not tell a refusal from a start, so callers can learn of it only
        // from the log.
        EXPECT_TRUE(answer) << "the runner answers true also when it refuses";
        EXPECT_EQ(0, inner.runs);
        auto logged = m_log.WithMessage(row.message);
        ASSERT_EQ(1u, logged.size());
        EXPECT_EQ(row.level, logged[0].level);
    }
}

TEST_F(MethodRuntimeTest, TheRunnerWithoutARunningMethodOrWithAnUnknownIdStaysIdle)
{
    // An id that is not in the store is logged and answered with true, and no run begins. An
    // unknown name, at the end of this test, throws instead.
    EXPECT_TRUE(m_operations->ExecuteMethod(4711, _bstr_t(u"")));
    EXPECT_EQ(1u, m_log.WithMessage("Access violation!").size());
    EXPECT_FALSE(m_operations->IsMethodRunning());
    // With nothing running CanCancel says true, while CancelMethod finds nothing to cancel,
    // answers false and logs it.
    EXPECT_TRUE(m_operations->CanCancel());
    EXPECT_FALSE(m_operations->CancelMethod());
    EXPECT_EQ(1u, m_log.WithMessage("Corruption in Method Layer").size());
    EXPECT_FALSE(m_operations->MethodResponse(_bstr_t(u"<MethodPage/>")));
    auto logged = m_log.WithMessage("There was a response for a method which is not running");
    ASSERT_EQ(1u, logged.size());
    // The refused answer's text is kept in the entry's details.
    EXPECT_EQ("<MethodPage/>", logged[0].details);
    EXPECT_THROW(m_operations->ExecuteMethodByName(_bstr_t(u"no_such_method"), _bstr_t(u"")), CBaseException);
}

// The control hears of a run's end before the runner has cleared the run: an
// answer the control sends once it was told of the end (here: at the very
// moment the end is sent, on the run's thread) is refused and logged, not
// taken by the run that is over; an answer while the run waits is taken.
TEST_F(MethodRuntimeTest, AnAnswerOnceTheRunHasSentItsEndIsRefused)
{
    // Stands between the runner and the usual control double: it passes each message on, and on
    // the end message it first sends an answer back. This happens inside the runner's own call,
    // before the run is cleared.
    struct AnswerAtTheEnd : IControlNotification
    {
        IControlNotification* ui = nullptr;
        COperations* runner = nullptr;
        // One entry for each end message, telling whether the runner took the late answer.
        std::vector<bool> taken;
        void NotifyAll(LONG id, const _bstr_t& text) override { ui->NotifyAll(id, text); }
        void Notify(_bstr_t progId, LONG id, const _bstr_t& text) override
        {
            if (id == NotifyMethodEnd)
                taken.push_back(runner->MethodResponse(_bstr_t(u"<MethodPage><Response clicked=\"ok\"/></MethodPage>")));
            ui->Notify(progId, id, text);
        }
    } controls;
    controls.ui = &m_ui;
    controls.runner = m_operations.get();
    m_interfaces->m_pUIManager = &controls;
    // Puts the usual receiver back when the test leaves, also through a failed assertion, as
    // controls is a local object that the interfaces must not keep.
    struct Restore
    {
        CBaseLibraryInterfaces& interfaces;
        IControlNotification* ui;
        ~Restore() { interfaces.m_pUIManager = ui; }
    } restore{*m_interfaces, &m_ui};

    Add(kMain, u"menu_test", [](ScriptMethod& m) { m.Library().acknowledge(_bstr_t(u"Body page")); });
    for (int run = 1; run <= 2; ++run)
    {
        auto started = Start(u"menu_test");
        // Two pages for each run: run 1 answers pages 1 and 2, run 2 answers pages 3 and 4.
        AnswerPage(2 * run - 1, "ok");
        AnswerPage(2 * run, "ok");
        ASSERT_TRUE(Ends(started));
        // The list grows by one false for each run, so after run 2 it has to be false, false.
        EXPECT_EQ(std::vector<bool>(static_cast<std::size_t>(run), false), controls.taken)
            << "run " << run << ": an answer after the end was taken";
    }
    EXPECT_EQ(2u, m_log.WithMessage("There was a response for a method which is not running").size());
    EXPECT_EQ((std::vector<LONG>{5000, 5000, 5001, 5000, 5000, 5001}), Received(m_control));
}

TEST_F(MethodRuntimeTest, AFailureBeforeTheBodyLeavesTheRunnerIdle)
{
    ScriptMethod& method = Add(kMain, u"action", nullptr);
    method.SetMemorySelector(CMethodBase::OnlineMemory);
    CParameters empty; // no online memory: the selection fails before the body
    // An environment and a runner of their own, built on the empty registry, so the failure does
    // not depend on the memories of the fixture.
    CHARTMethodEnvironment environment(m_interfaces.get(), &empty, m_hart.get(), &m_services, nullptr);
    COperations operations(&environment);
    auto* orphan = new ScriptMethod(&environment, 1, u"orphan", u"", nullptr);
    orphan->SetMemorySelector(CMethodBase::OnlineMemory);
    operations.GetMethodStore()->AddMethod(1, orphan);
    // The exception passes through the runner to the caller, so the runner has to clear its
    // running state on this way out as well; the next check is about that.
    EXPECT_ANY_THROW(operations.ExecuteMethod(1, _bstr_t(u"")));
    EXPECT_FALSE(operations.IsMethodRunning());
    EXPECT_EQ(0, orphan->runs);
}

TEST_F(MethodRuntimeTest, TheStoreReplacesAMethodOfTheSameIdAndTheEnvironmentNeedsARunner)
{
    // The reference returned for the old method is not kept, since the next Add puts another
    // method in its place.
    Add(kMain, u"old_name", nullptr);
    ScriptMethod& replacement = Add(kMain, u"new_name", nullptr);
    // Both ways of lookup lead to the new method, so the replacement covers the name as well as
    // the id.
    EXPECT_EQ(&replacement, m_operations->GetMethod(kMain));
    EXPECT_EQ(&replacement, m_operations->GetMethodByName(_bstr_t(u"new_name")));
    auto logged = m_log.WithMessage("Access violation!");
    ASSERT_EQ(1u, logged.size());
    EXPECT_EQ("There is already a method with id 20100 ! The old one was overwritten.", logged[0].details);

    // No operations runner is built on this environment, so it has no store to hand out.
    CHARTMethodEnvironment bare(nullptr, &m_registry, m_hart.get(), &m_services, nullptr);
    try
    {
        bare.GetMethodStore();
        ADD_FAILURE() << "no store";
    }
    catch (const std::exception& error)
    {
        EXPECT_STREQ("No Method Store available", error.what());
    }
}

TEST_F(MethodRuntimeTest, EveryRunStartsWithoutLocalVariablesAndWorksOnTheSelectedMemory)
{
    std::vector<bool> hadVariable;
    std::vector<std::string> memories;
    ScriptMethod& method = Add(kMain, u"action", [&](ScriptMethod& m) {
        // Looks before the variable is created below. Had the variables outlived a run, the second
        // and third run would find x and record true.
        hadVariable.push_back(m.GetLocalVariables()->GetLocalVariable(_bstr_t(u"x")) != nullptr);
        CParameterFactory(m.GetLocalVariables(), nullptr).CreateNumericParameter(1, _bstr_t(u"x"), 50);
        memories.push_back(paramtest::Utf8(m.GetDeviceMemory()->GetName()));
    });
    // The same method object is run three times with a different selector, so the memory has to be
    // chosen anew at each start.
    for (LONG selector : {CMethodBase::SelectedMemory, CMethodBase::OfflineMemory, CMethodBase::OnlineMemory})
    {
        method.SetMemorySelector(selector);
        auto run = Start(u"action", u"");
        ASSERT_TRUE(Ends(run));
    }
    EXPECT_EQ((std::vector<bool>{false, false, false}), hadVariable);
    // SelectedMemory leads to the online parameters here, just as OnlineMemory does.
    EXPECT_EQ((std::vector<std::string>{"OnlineParameters", "OfflineParameters", "OnlineParameters"}), memories);
}

TEST_F(MethodRuntimeTest, TheRunnerAnswersTheViewsMethodLookupWithTheStoredMethods)
{
    ScriptMethod& zero = Add(kMain, u"menu_zero", nullptr);
    zero.SetLabel(_bstr_t(u"menu_zero_Label"));
    ScriptMethod& reset = Add(kFirstAbort, u"reset_device", nullptr, u"reset_device_Help");
    reset.SetLabel(_bstr_t(u"reset_device_Label"));
    // The runner is passed in as the source of methods, and the builder asks it for the method
    // that belongs to each button's tag.
    CViewBuilder builder(nullptr, m_operations.get(), &m_online);
    const std::string xml = paramtest::Utf8(builder.GetViewData(
        _bstr_t(u"<UILayoutDescription><ApplicationArea><GenericView viewId='50007'>"
                u"<FdtButtonControl tag='menu_zero'/><FdtButtonControl tag='reset_device'/>"
                u"</GenericView></ApplicationArea></UILayoutDescription>"),
        50007));
    // Positions count from 0, and the entries follow the order of the buttons in the layout, so
    // menu_zero is [0] and reset_device is [1].
    EXPECT_EQ("menu_zero", At(xml, u"/ViewData/ControlData[0]/@tag"));
    EXPECT_EQ(Text(u"menu_zero_Label"), At(xml, u"/ViewData/ControlData[0]/@label"));
    EXPECT_EQ("1", At(xml, u"/ViewData/ControlData[0]/@onlineMethod"));
    EXPECT_EQ(Text(u"reset_device_Label"), At(xml, u"/ViewData/ControlData[1]/@label"));
    // The method's help key, in translation, becomes the button's tooltip.
    EXPECT_EQ(Text(u"reset_device_Help"), At(xml, u"/ViewData/ControlData[1]/@tooltip"));
}

TEST_F(MethodRuntimeTest, TheRunnerGoingAwayEndsTheRunThatWaitsForAPage)
{
    Add(kFirstAbort, u"return_to_normal", [](ScriptMethod& m) { m.Library().acknowledge(_bstr_t(u"Loop")); });
    Add(kMain, u"menu_test", [](ScriptMethod& m) {
        m.AddAbortMethod(m.GetEnvironment()->GetMethodStore()->GetMethod(kFirstAbort));
        m.Library().display_dynamics(_bstr_t(u"successful"));
    });
    // The run gets the plain pointer, because m_operations is reset by this thread while the run
    // is still using the runner.
    COperations* runner = m_operations.get();
    auto run = std::async(std::launch::async,
                          [runner] { runner->ExecuteMethodByName(_bstr_t(u"menu_test"), _bstr_t(u"")); });
    // Makes sure that the run is waiting in a page when the runner is taken away.
    Page(1);
    // The wait for the run is needed, since its thread still works with the runner. The abort
    // method opens a page as well, which nobody answers, so that page has to end by itself too.
    m_operations.reset(); // returns once the run has ended
    ASSERT_TRUE(Ends(run));
}

TEST_F(MethodRuntimeTest, AMethodEnteredWithAMakerIsMadeOnceOnItsFirstUseAlsoFromSeveralThreads)
{
    // An idle device model holds none of its methods: the store makes each
    // on the first use of its id (by id or by name), once, whichever thread
    // asks first; a maker that fails leaves the entry to the next use.
    std::atomic<int> made{0};
    // The first call of the maker finds true and throws; exchange clears the flag in the same
    // step, so later calls succeed.
    std::atomic<bool> fail{true};
    CMethodStore& store = *m_operations->GetMethodStore();
    store.AddMethod(kMain, _bstr_t(u"made_late"), [&]() -> IMethod* {
        if (fail.exchange(false))
            throw std::runtime_error("no method yet");
        ++made;
        return new ScriptMethod(m_environment.get(), kMain, u"made_late", u"", nullptr);
    });
    EXPECT_EQ(0, made.load());
    // The entry counts before its method exists, and asking for the count does not make the
    // method.
    EXPECT_EQ(1u, store.GetCount());
    // Uses up the one failure, so the threads below start from an entry that was tried and is
    // still without a method.
    EXPECT_THROW(store.GetMethod(kMain), std::runtime_error);

    constexpr int kThreads = 4;
    // Each thread writes only its own element, and the list does not change its size, so no lock
    // is needed.
    std::vector<IMethod*> seen(kThreads, nullptr);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&, i] {
            // Threads 0 and 2 ask by id, 1 and 3 by name, so both ways have to share the one
            // method.
            seen[i] = i % 2 == 0 ? store.GetMethod(kMain) : m_operations->GetMethodByName(_bstr_t(u"made_late"));
        });
    for (std::thread& thread : threads)
        thread.join();
    // Only a maker call that succeeded is counted, so the failed attempt is not part of this 1.
    EXPECT_EQ(1, made.load());
    ASSERT_NE(nullptr, seen[0]);
    for (IMethod* method : seen)
        EXPECT_EQ(seen[0], method);
    EXPECT_TRUE(seen[0]->GetName() == _bstr_t(u"made_late"));
    // Filling the entry with its method must not be taken for a second method of the same id,
    // which would log this message.
    EXPECT_TRUE(m_log.WithMessage("Access violation!").empty());
}
