// A pause of the DTM worker between HART steps (the busy retry, the start of
// a transfer): Sleep on the platform clock, or what a test installs instead
// to record or skip the pause.
//
// Lives on: set before the worker uses the service; called on the worker.
#pragma once

#include "Platform/Threads.h"
#include "Platform/WinTypes.h"

#include <functional>
#include <utility>

class CWorkerPause
{
public:
    using Sleeper = std::function<void(DWORD milliseconds)>;

    // Null restores Sleep.
    void Set(Sleeper sleeper) { m_sleeper = std::move(sleeper); }

    void operator()(DWORD milliseconds) const
    {
        if (m_sleeper)
            m_sleeper(milliseconds);
        else
            ::Sleep(milliseconds);
    }

private:
    Sleeper m_sleeper;
};
