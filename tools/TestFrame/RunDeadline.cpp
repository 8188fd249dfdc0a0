/*
 * Holds a deadline on the steady clock; Expired and Left both call Look first, which moves the
 * deadline when the process was continued since the look before.
 */
#include "RunDeadline.h"

#include "InterruptGuard.h"

namespace testframe
{

CRunDeadline::CRunDeadline(std::chrono::milliseconds length)
    : m_deadline(std::chrono::steady_clock::now() + length), m_lastLook(std::chrono::steady_clock::now()),
      m_continued(CInterruptGuard::Continued())
{
}

void CRunDeadline::Look()
{
    const auto now = std::chrono::steady_clock::now();
    if (const int continued = CInterruptGuard::Continued(); continued != m_continued)
    {
        m_continued = continued;
        // Looks at 100 ms and 9000 ms with a stop between them move it by 8900 ms.
        m_deadline += now - m_lastLook;
    }
    m_lastLook = now;
}

bool CRunDeadline::Expired()
{
    Look();
    return m_lastLook >= m_deadline;
}

std::chrono::milliseconds CRunDeadline::Left()
{
    Look();
    return m_lastLook >= m_deadline
               ? std::chrono::milliseconds(0)
               : std::chrono::duration_cast<std::chrono::milliseconds>(m_deadline - m_lastLook);
}

} // namespace testframe
