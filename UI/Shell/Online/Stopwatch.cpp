/*
 * Measures elapsed time with the performance counter: Start stores the counts per second and the
 * start count, and GetElapsedSeconds divides the counts passed since then by that frequency.
 */
#include "UI/Shell/Online/Stopwatch.h"

#include "Platform/Clock.h"

void CStopwatch::Start()
{
    LARGE_INTEGER frequency{};
    // Zero marks an unusable counter and makes GetElapsedSeconds answer false before it could
    // divide by zero.
    m_frequency = ::QueryPerformanceFrequency(&frequency) ? frequency.QuadPart : 0;
    LARGE_INTEGER start{};
    if (m_frequency != 0 && ::QueryPerformanceCounter(&start))
        m_start = start.QuadPart;
}

bool CStopwatch::GetElapsedSeconds(double& seconds)
{
    LARGE_INTEGER current{};
    if (m_frequency == 0 || !::QueryPerformanceCounter(&current))
        return false;
    m_current = current.QuadPart;
    seconds = static_cast<double>(m_current - m_start) / static_cast<double>(m_frequency);
    return true;
}
