// Observers of the state machine: which registrations fire, in which order,
// with which old state and reason, that they run after the machine's lock is
// left, and that a throwing observer stops nobody else.
#include "Dtm/Frame/DTMStateMachine.h"
#include "Dtm/Frame/IStateObserver.h"
#include "Dtm/Frame/StateTracker.h"
#include "FrameTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace frametest;

namespace
{
// One notification as an observer received it. The reason is stored as a UTF-8 std::string, so the
// tests can compare it with plain literals.
struct Call
{
    std::string observer;
    // The old state as passed to the observer, not one read from the machine, so the tests can
    // check what the tracker remembers.
    DTMState oldState;
    DTMState newState;
    std::string reason;
};

// Observers that append their calls to one shared journal.
class Journal
{
public:
    // The observers of a test share one journal, so the order of its entries is the order in which
    // they were called, across all of them.
    void Add(Call call)
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_calls.push_back(std::move(call));
    }
    // Returns a copy made while the lock is held. The caller can index and iterate it freely, and
    // it does not grow when more notifications arrive.
    std::vector<Call> Calls()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_calls;
    }

private:
    std::mutex m_mutex;
    std::vector<Call> m_calls;
};

// Keeps a reference to the journal, which therefore has to outlive it; the tests declare the
// journal first for that reason.
class RecordingObserver : public IStateObserver
{
public:
    RecordingObserver(Journal& journal, std::string name, std::function<void()> action = nullptr)
        : m_journal(journal), m_name(std::move(name)), m_action(std::move(action))
    {
    }
    void OnStateChanged(DTMState oldState, DTMState newState, const _bstr_t& reason) override
    {
        // Recorded before the action runs, so an observer whose action throws still leaves its
        // entry in the journal.
        m_journal.Add({m_name, oldState, newState, Utf8(reason)});
        // The default nullptr makes an empty std::function, and calling that would throw
        // std::bad_function_call.
        if (m_action)
            m_action();
    }

private:
    Journal& m_journal;
    std::string m_name;
    std::function<void()> m_action;
};

// The life cycle up to CommunicationSet.
void Configure(CDTMStateMachine& machine)
{
    // Expects a fresh machine in Up and takes legal steps with the check on. It stops in
    // Configured, from where CommunicationSet is the next legal step. The steps also notify the
    // tracker, so its remembered state is Configured afterwards.
    for (DTMState state : {DTMState_NewCreated, DTMState_NewEnabled, DTMState_Running, DTMState_Configured})
        machine.SetState(state, false, _bstr_t(u""));
}

std::vector<std::string> Names(const std::vector<Call>& calls)
{
    std::vector<std::string> names;
    for (const Call& call : calls)
        names.push_back(call.observer);
    return names;
}
} // namespace

// Mixes the two kinds of registration on purpose. Handling all state registrations before the
// transition ones would give first, third, second and fail here.
TEST(DtmStateTracker, ObserversRunInRegistrationOrderWithThePreviousNotifiedStateAndTheReason)
{
    Journal journal;
    CDTMStateMachine machine;
    RecordingObserver first(journal, "first"), second(journal, "second"), third(journal, "third");
    CStateTracker& tracker = *machine.GetStateTracker();
    const ULONG a = tracker.RegisterStateObserver(DTMState_NewCreated, &first);
    const ULONG b = tracker.RegisterTransitionObserver(DTMState_Up, DTMState_NewCreated, &second);
    const ULONG c = tracker.RegisterStateObserver(DTMState_NewCreated, &third);
    // Ids must rise with each registration, whichever kind it is.
    EXPECT_LT(a, b);
    EXPECT_LT(b, c);

    machine.SetState(DTMState_NewCreated, false, _bstr_t(u"why"));

    const std::vector<Call> calls = journal.Calls();
    ASSERT_EQ(Names(calls), (std::vector<std::string>{"first", "second", "third"}));
    for (const Call& call : calls)
    {
        EXPECT_EQ(call.oldState, DTMState_Up); // the first notification passes Up
        EXPECT_EQ(call.newState, DTMState_NewCreated);
        EXPECT_EQ(call.reason, "why");
    }
}

TEST(DtmStateTracker, TransitionRegistrationFiresOnItsTransitionOnlyStateRegistrationOnEveryEntry)
{
    Journal journal;
    CDTMStateMachine machine;
    RecordingObserver onTransition(journal, "transition"), onEntry(journal, "entry");
    // Both registrations are made before Configure, whose steps do not enter CommunicationSet, so
    // the journal is still empty when the listed steps begin.
    machine.GetStateTracker()->RegisterTransitionObserver(DTMState_Configured, DTMState_CommunicationSet,
                                                          &onTransition);
    machine.GetStateTracker()->RegisterStateObserver(DTMState_CommunicationSet, &onEntry);
    Configure(machine);

    struct Step
    {
        DTMState to;
        std::vector<std::string> expected;
    };
    // Enters CommunicationSet five times, from each of its four possible predecessors and from
    // Configured a second time. The entry observer fires on all five, the transition observer on
    // the first and last, which makes seven calls.
    const std::vector<Step> steps = {
        {DTMState_CommunicationSet, {"transition", "entry"}}, // from Configured
        {DTMState_GoingOnline, {}},
        {DTMState_CommunicationSet, {"entry"}}, // from GoingOnline
        {DTMState_GoingOnline, {}},
        {DTMState_Online, {}},
        {DTMState_CommunicationSet, {"entry"}}, // from Online
        {DTMState_GoingOnline, {}},
        {DTMState_Online, {}},
        {DTMState_GoingOffline, {}},
        {DTMState_CommunicationSet, {"entry"}}, // from GoingOffline
        {DTMState_Configured, {}},
        {DTMState_CommunicationSet, {"transition", "entry"}},
    };
    // The number of journal entries already checked. After the first step it is 2; the third step
    // brings the journal to 3 entries, so just the one at index 2 is compared.
    size_t seen = 0;
    DTMState previous = DTMState_Configured;
    for (const Step& step : steps)
    {
        SCOPED_TRACE(Utf8(CDTMStateMachine::GetStateName(previous)) + " -> " +
                     Utf8(CDTMStateMachine::GetStateName(step.to)));
        machine.SetState(step.to, false, _bstr_t(u""));
        const std::vector<Call> calls = journal.Calls();
        // The cast gives the iterator a signed offset, as `seen` is unsigned.
        const std::vector<Call> fresh(calls.begin() + static_cast<long>(seen), calls.end());
        EXPECT_EQ(Names(fresh), step.expected);
        // Steps such as GoingOnline match no registration, yet the next call must name them as the
        // old state. The tracker has to remember each change, whether or not somebody was told.
        for (const Call& call : fresh)
            EXPECT_EQ(call.oldState, previous);
        seen = calls.size();
        previous = step.to;
    }
}

// Online cannot be reached directly from Configured. The observer is registered for exactly the
// refused state, so a notification sent before the check would show up in the journal.
TEST(DtmStateTracker, RefusedChangeNotifiesNobody)
{
    Journal journal;
    CDTMStateMachine machine;
    RecordingObserver observer(journal, "online");
    machine.GetStateTracker()->RegisterStateObserver(DTMState_Online, &observer);
    Configure(machine);

    const CBaseException refusal =
        CatchBaseException([&] { machine.SetState(DTMState_Online, false, _bstr_t(u"")); });
    EXPECT_EQ(refusal.GetErrorCode(), 518);
    EXPECT_EQ(Utf8(refusal.GetDescription()), "Configured -> Online");
    EXPECT_EQ(machine.GetState(), DTMState_Configured);
    EXPECT_TRUE(journal.Calls().empty());
}

TEST(DtmStateTracker, ThrowingObserversAreLoggedAndTheOthersStillRun)
{
    Journal journal;
    CDTMStateMachine machine;
    // The registrations are raw pointers. Holding the observers through unique_ptr keeps their
    // addresses valid when the vector grows.
    std::vector<std::unique_ptr<RecordingObserver>> observers;
    // One failure of each kind: the framework's exception, a COM error, a thrown text, a standard
    // exception, and an int that fits none of these.
    const std::vector<std::function<void()>> failures = {
        [] { throw CBaseException(_bstr_t(u"observer"), 530, _bstr_t(u"framework failure")); },
        [] { throw _com_error(E_OUTOFMEMORY); },
        [] { throw _bstr_t(u"a thrown text"); },
        [] { throw std::runtime_error("standard failure"); },
        [] { throw 42; },
    };
    for (size_t i = 0; i < failures.size(); ++i)
    {
        observers.push_back(std::make_unique<RecordingObserver>(journal, "thrower" + std::to_string(i), failures[i]));
        machine.GetStateTracker()->RegisterStateObserver(DTMState_NewCreated, observers.back().get());
    }
    // Registered after the throwers, so it is reached only if each of the five exceptions is
    // caught around its own observer and not around the whole loop.
    RecordingObserver last(journal, "last");
    machine.GetStateTracker()->RegisterStateObserver(DTMState_NewCreated, &last);

    LogTail log;
    EXPECT_NO_THROW(machine.SetState(DTMState_NewCreated, false, _bstr_t(u"")));

    // Five throwers and the last observer make six entries, as each one records before it throws.
    EXPECT_EQ(journal.Calls().size(), failures.size() + 1);
    EXPECT_EQ(journal.Calls().back().observer, "last");
    EXPECT_EQ(machine.GetState(), DTMState_NewCreated);
    // One level-1 entry per failure: the framework exception under its own
    // trail, the others under the tracker's position.
    const std::string text = log.Text();
    // Counts the occurrences of a text by searching on from one character after the previous
    // match.
    auto count = [&](const std::string& what) {
        size_t n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(count("Level: 1"), failures.size()) << text;
    // Four of the five failures. The CBaseException is logged under the position it was thrown
    // with, "observer", so it does not carry the tracker's.
    EXPECT_EQ(count("CStateTracker::NotifyObservers (.\\Dtm\\Frame\\StateTracker.cpp:"), failures.size() - 1) << text;
    EXPECT_NE(text.find("observer\nFunction not found\nframework failure"), std::string::npos);
    EXPECT_NE(text.find("COM exception"), std::string::npos);
    EXPECT_NE(text.find("a thrown text"), std::string::npos);
    EXPECT_NE(text.find("C++ Exception\nstandard failure"), std::string::npos);
    EXPECT_NE(text.find("Unhandled Exception"), std::string::npos);
}

TEST(DtmStateTracker, ObserversRunAfterTheMachineLeftItsLock)
{
    Journal journal;
    CDTMStateMachine machine;
    // Starts with a value other than the expected one, so a read that never happened cannot pass
    // for a correct one.
    DTMState seenByOtherThread = DTMState_Up;
    bool otherThreadFinished = false;
    // Another thread reads the state (which takes the machine's lock) while
    // the observer runs; it would block if the lock were still held.
    RecordingObserver observer(journal, "reader", [&] {
        // launch::async forces a second thread. A deferred call would run on the observer's own
        // thread and say nothing about the lock.
        auto reader = std::async(std::launch::async, [&] { return machine.GetState(); });
        otherThreadFinished = reader.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
        if (otherThreadFinished)
            seenByOtherThread = reader.get();
    });
    machine.GetStateTracker()->RegisterStateObserver(DTMState_NewCreated, &observer);

    machine.SetState(DTMState_NewCreated, false, _bstr_t(u""));
    EXPECT_TRUE(otherThreadFinished);
    // Shows that the new state is already in place when observers run, not just that the lock is
    // free.
    EXPECT_EQ(seenByOtherThread, DTMState_NewCreated);
}

TEST(DtmStateTracker, UnregisteredAndClearedRegistrationsAreNotCalled)
{
    Journal journal;
    CDTMStateMachine machine;
    RecordingObserver kept(journal, "kept"), dropped(journal, "dropped");
    CStateTracker& tracker = *machine.GetStateTracker();
    tracker.RegisterStateObserver(DTMState_NewCreated, &kept);
    const ULONG droppedId = tracker.RegisterStateObserver(DTMState_NewCreated, &dropped);
    tracker.RegisterStateObserver(DTMState_NewCreated, nullptr); // a null observer is skipped

    // Removing an id must leave the other registration for the same state untouched, and repeated
    // or unknown ids must do no harm to it.
    tracker.UnregisterObserver(droppedId);
    tracker.UnregisterObserver(droppedId);   // twice: ignored
    tracker.UnregisterObserver(0xFFFFFFF0u); // never registered: ignored
    machine.SetState(DTMState_NewCreated, false, _bstr_t(u""));
    EXPECT_EQ(Names(journal.Calls()), (std::vector<std::string>{"kept"}));

    tracker.Clear();
    // Walks a legal way round, NewEnabled and Zombie, back into NewCreated, the state "kept" was
    // registered for. Without Clear this second entry would raise the count to 2.
    machine.SetState(DTMState_NewEnabled, false, _bstr_t(u""));
    machine.SetState(DTMState_Zombie, false, _bstr_t(u""));
    machine.SetState(DTMState_NewCreated, false, _bstr_t(u""));
    EXPECT_EQ(journal.Calls().size(), 1u);
}

TEST(DtmStateTracker, ConcurrentNotificationsAndRegistrationsLoseNoCall)
{
    // The frame's thread and the communication threads both change states;
    // registrations may change meanwhile. Every notification reaches each
    // permanent observer once.
    CStateTracker tracker(DTMState_Up);
    // Atomic because three threads notify at once and may be inside the same observer at the same
    // moment.
    std::atomic<int> onlineCalls{0}, setCalls{0};
    class Counter : public IStateObserver
    {
    public:
        explicit Counter(std::atomic<int>& count) : m_count(count) {}
        void OnStateChanged(DTMState, DTMState, const _bstr_t&) override { ++m_count; }

    private:
        std::atomic<int>& m_count;
    };
    Counter online(onlineCalls), set(setCalls);
    tracker.RegisterStateObserver(DTMState_Online, &online);
    tracker.RegisterStateObserver(DTMState_CommunicationSet, &set);

    constexpr int kRounds = 400;
    std::atomic<bool> stop{false};
    // Adds and removes a registration without pause, so the list of observers changes while
    // notifications go through it. How often `transient` is called depends on timing, so its count
    // is not checked.
    std::thread churn([&] {
        std::atomic<int> ignored{0};
        Counter transient(ignored);
        while (!stop)
        {
            const ULONG id = tracker.RegisterTransitionObserver(DTMState_Online, DTMState_CommunicationSet, &transient);
            tracker.UnregisterObserver(id);
        }
    });
    std::vector<std::thread> notifiers;
    for (int t = 0; t < 3; ++t)
        notifiers.emplace_back([&] {
            for (int i = 0; i < kRounds; ++i)
            {
                // Calls the tracker directly, so no transition table applies. The threads
                // interleave, which makes the remembered old state unpredictable; that is why the
                // counted observers are registered for a state and not for a transition.
                tracker.NotifyObservers(DTMState_Online, _bstr_t(u""));
                tracker.NotifyObservers(DTMState_CommunicationSet, _bstr_t(u""));
            }
        });
    // The notifiers are joined before `stop` is set. This keeps the churn going during the whole
    // run, and no notification can still be using `transient` when its thread ends and destroys
    // it.
    for (std::thread& notifier : notifiers)
        notifier.join();
    stop = true;
    churn.join();

    // Three threads with 400 rounds each enter both states once per round, so each counter must be
    // exactly 1200: less means a lost call, more a doubled one.
    EXPECT_EQ(onlineCalls.load(), 3 * kRounds);
    EXPECT_EQ(setCalls.load(), 3 * kRounds);
}
