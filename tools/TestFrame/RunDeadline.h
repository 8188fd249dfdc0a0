// A time limit of the run that counts only the time the process ran: a run
// stopped by Ctrl-Z or SIGSTOP and continued later (fg, SIGCONT) goes on
// where it stopped instead of failing at once on a limit that ran out while
// it stood still.
//
// The design: a stop itself cannot be seen (SIGSTOP cannot be caught), its
// end can (SIGCONT, counted by CInterruptGuard). The waiter looks at its
// deadline at least every few hundred milliseconds of its wait; when the
// process was continued since the last look, the time between that look and
// this one (which holds the whole stop) is not counted: the deadline moves
// on by it. What the limit may count too much or too little is one interval
// between two looks per stop, never the stop.
//
// Owned and used by one thread (the frame thread's waits); no lock.
#pragma once

#include <chrono>

namespace testframe
{

class CRunDeadline
{
public:
    explicit CRunDeadline(std::chrono::milliseconds length);
    // Whether the limit has run out (call it at each look of the wait).
    bool Expired();
    // The running time left (zero once expired).
    std::chrono::milliseconds Left();

private:
    void Look();

    std::chrono::steady_clock::time_point m_deadline;
    std::chrono::steady_clock::time_point m_lastLook;
    int m_continued;
};

} // namespace testframe
