// Where a device method that the test frame runs stands, as one small state
// machine: the method is answered page by page; a reason to cancel it (a
// scripted answer its page cannot take, Ctrl-C) makes the next page that
// waits take the cancel; once the cancel is made the method's abort methods
// run, their pages answered "ok"; the method ends with its end notification.
// The run's end request (Ctrl-C, SIGTERM, SIGHUP) is noticed once: it
// cancels the method at its page, or, while an abort method already runs,
// only waits for it.
//
//   Answering --CancelFor--> CancelPending --CancelMade--> Cancelled
//   Answering --InterruptCame (an abort method runs)-----> Cancelled
//   any --MethodEnded--> Ended
//
// Lives on: the frame thread (CMethodRunner); no locking.
#pragma once

#include <string>

namespace testframe
{

class CMethodRunState
{
public:
    enum class State
    {
        Answering,     // each page gets its scripted answer
        CancelPending, // a reason to cancel came: the next page that waits takes the cancel
        Cancelled,     // the cancel was made (or nothing is left to cancel): the abort methods' pages get "ok"
        Ended,         // the method has ended (its end notification came)
    };
    // "answering", "cancel pending", "cancelled", "ended".
    static const char* Name(State state);

    State Current() const { return m_state; }
    // Why the frame cancels the method (empty: it does not).
    const std::string& CancelReason() const { return m_cancelReason; }
    // A reason to cancel the method at its next waiting page (Answering only).
    void CancelFor(const std::string& reason);
    // The cancel has been handed to the DTM.
    void CancelMade();
    // A page came with this caption; the first one's caption is the
    // method's own. Answers whether the page comes from an abort method
    // (another caption, or any page after the cancel).
    bool PageCame(const std::string& caption);
    bool AbortMethodRuns() const { return m_abortMethodRuns; }
    bool PageShown() const { return m_pages > 0; }
    // The run's end request, acted on once (later calls change nothing):
    // while an abort method runs (or after the cancel) it only waits for
    // the method's end; else it cancels the method at its page.
    void InterruptCame(const std::string& name);
    bool InterruptNoticed() const { return !m_interruptName.empty(); }
    // "Ctrl-C", "SIGTERM", "SIGHUP" (empty: none noticed).
    const std::string& InterruptName() const { return m_interruptName; }
    // The interrupt came while an abort method ran: nothing was cancelled for it.
    bool InterruptOnlyWaited() const { return m_interruptOnlyWaited; }
    // The method was cancelled because of the interrupt.
    bool CancelledForInterrupt() const { return InterruptNoticed() && m_cancelReason == m_interruptName; }
    void MethodEnded() { m_state = State::Ended; }

private:
    State m_state = State::Answering;
    std::string m_cancelReason;
    std::string m_methodCaption;
    int m_pages = 0;
    bool m_abortMethodRuns = false;
    std::string m_interruptName;
    bool m_interruptOnlyWaited = false;
};

} // namespace testframe
