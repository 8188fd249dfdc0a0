// The time base of the trend views: the high-resolution counter's frequency
// and the counts at the start and now.
//
// Lives on: the thread that uses it (a trend view's).
#pragma once

#include "Platform/WinTypes.h"

class CStopwatch
{
public:
    // Reads the frequency and, when there is a counter, the start count.
    void Start();
    // The seconds since Start; false (and nothing changed) when the counter
    // cannot be read.
    bool GetElapsedSeconds(double& seconds);

private:
    LONGLONG m_frequency = 0;
    LONGLONG m_start = 0;
    LONGLONG m_current = 0;
};
